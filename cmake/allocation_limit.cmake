# The test programs that make memory run out get the global operator new of
# tests/support/memory (see allocation_limit.h there); no other program does.
if(VEX_TESTS)
  foreach(test_program test_reports test_viewers)
    target_sources(${test_program} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/memory/allocation_limit.cpp)
  endforeach()
endif()
