# Helpers that make one static library per layer, its tests and benchmarks.

# trm_layer(<target> DEPENDS <libs...>): every *.cpp of the current folder.
function(trm_layer target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# trm_layer_tests(<prefix> <lib>): each tests/*Test.cpp is one test executable
# and one CTest test run under Wine. tests/support/*.cpp are linked into all.
# Each tests/programs/<name>.cpp is a helper program (wmain) the tests start;
# it is built as <name>.exe beside the test executables.
function(trm_layer_tests prefix lib)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  file(GLOB programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/programs/*.cpp)
  set(program_targets)
  foreach(program ${programs})
    get_filename_component(name ${program} NAME_WE)
    trm_console_program(${prefix}_prog_${name} ${program})
    set_target_properties(${prefix}_prog_${name} PROPERTIES OUTPUT_NAME ${name})
    target_link_libraries(${prefix}_prog_${name} PRIVATE ${lib})
    trm_test_program(${prefix}_prog_${name})
    list(APPEND program_targets ${prefix}_prog_${name})
  endforeach()
  foreach(test ${tests})
    get_filename_component(name ${test} NAME_WE)
    set(exe ${prefix}_${name})
    add_executable(${exe} ${test} ${support})
    target_link_libraries(${exe} PRIVATE ${lib} GTest::gtest_main GTest::gmock)
    target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    trm_test_program(${exe})
    if(program_targets)
      add_dependencies(${exe} ${program_targets})
    endif()
    add_test(NAME ${exe} COMMAND ${exe})
    set_property(GLOBAL APPEND PROPERTY TRM_UNIT_TESTS ${exe})
    # A hang is reported after two minutes with the output so far (the longest suite takes seconds).
    set_tests_properties(${exe} PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED wine LABELS unit)
  endforeach()
endfunction()

# trm_console_program(<target> <sources...>): a Unicode console program.
function(trm_console_program target)
  add_executable(${target} ${ARGN})
  target_link_options(${target} PRIVATE -municode)
endfunction()

# trm_test_program(<target>): a program only the tests run is linked without debug information (its
# objects keep it; symbols stay for back traces). Each links the whole framework statically, so with it
# a build of the suite takes gigabytes more disk.
function(trm_test_program target)
  target_link_options(${target} PRIVATE -Wl,--strip-debug)
endfunction()
