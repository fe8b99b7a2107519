# vexkeys: shows keys and mouse events as the program decodes them, for the
# terminal end-to-end tests and the terminal benchmark.
vex_program(vexkeys tools/vexkeys_main.cpp)
target_link_libraries(vexkeys PRIVATE vex_toolkit)
