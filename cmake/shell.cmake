# src/shell/main.cpp is the entry point of the vexref program only. Kept out of the
# vex_shell library, so the test and benchmark programs that link the library get
# their own main and never this one.
get_target_property(vex_shell_sources vex_shell SOURCES)
list(FILTER vex_shell_sources EXCLUDE REGEX "/src/shell/main\\.cpp$")
set_property(TARGET vex_shell PROPERTY SOURCES ${vex_shell_sources})
