# libFuzzer targets (fuzz/fuzz_*.cpp), built with -DVEX_FUZZ=ON and clang.
#
# Every library and program of the build is compiled with the fuzzer's coverage
# instrumentation and the address and undefined-behaviour sanitizers, so a fault
# deep inside a loader is seen as such; only the fuzz targets link the fuzzer's
# own main. The flags are set once the whole build is described (a deferred call),
# so targets added after this file is read are covered too.
#
# -DVEX_FUZZ_IN_TESTS=ON adds one ctest entry per target (label "fuzz") that runs
# it for VEX_FUZZ_TEST_SECONDS seconds through fuzz/run.sh.
option(VEX_FUZZ_IN_TESTS "Run each fuzz target for a short time under ctest" OFF)
set(VEX_FUZZ_TEST_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under ctest")

if(VEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VEX_FUZZ needs clang with libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(VEX_FUZZ_SANITIZERS address,undefined)
  set(VEX_FUZZ_COMPILE_FLAGS -fsanitize=fuzzer-no-link,${VEX_FUZZ_SANITIZERS}
      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)

  file(GLOB VEX_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz_*.cpp)
  set(VEX_FUZZ_TARGETS "")
  foreach(src ${VEX_FUZZ_SOURCES})
    get_filename_component(fname ${src} NAME_WE)
    add_executable(${fname} ${src} ${CMAKE_SOURCE_DIR}/fuzz/harness.cpp)
    target_include_directories(${fname} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/fuzz)
    target_compile_options(${fname} PRIVATE ${VEX_WARNINGS})
    target_link_options(${fname} PRIVATE -fsanitize=fuzzer,${VEX_FUZZ_SANITIZERS})
    target_link_libraries(${fname} PRIVATE vex_shell)
    set_target_properties(${fname} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(APPEND VEX_FUZZ_TARGETS ${fname})
  endforeach()
  add_custom_target(fuzz_all DEPENDS ${VEX_FUZZ_TARGETS})

  function(vex_fuzz_instrument_all)
    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
        target_compile_options(${t} PRIVATE ${VEX_FUZZ_COMPILE_FLAGS})
      endif()
      if(type STREQUAL "EXECUTABLE" AND NOT t IN_LIST VEX_FUZZ_TARGETS)
        target_link_options(${t} PRIVATE -fsanitize=${VEX_FUZZ_SANITIZERS})
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vex_fuzz_instrument_all)

  if(VEX_FUZZ_IN_TESTS)
    enable_testing()
    foreach(fname ${VEX_FUZZ_TARGETS})
      add_test(NAME fuzz.${fname}
        COMMAND bash ${CMAKE_SOURCE_DIR}/fuzz/run.sh ${CMAKE_BINARY_DIR} ${VEX_FUZZ_TEST_SECONDS} ${fname})
      math(EXPR limit "${VEX_FUZZ_TEST_SECONDS} + 120")
      set_tests_properties(fuzz.${fname} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
    endforeach()
  endif()
elseif(VEX_FUZZ_IN_TESTS)
  message(FATAL_ERROR "VEX_FUZZ_IN_TESTS needs -DVEX_FUZZ=ON (and clang)")
endif()
