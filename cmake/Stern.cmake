# Helpers that every area's CMakeLists.txt uses.

# stern_library(NAME [DEPS libs...]): a static library of every .cpp in the
# calling folder (not its subfolders); headers are included as "area/name.h".
function(stern_library name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# stern_tests(NAME [DEPS libs...]): one GoogleTest binary of every .cpp in the
# calling folder, registered with CTest.
function(stern_tests name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120)
endfunction()

# stern_online_shot_tests(NAME [DEPS libs...]): screenshot tests of the online screens, on the
# scripted server's fixture; each writes its pictures into its own build folder.
function(stern_online_shot_tests name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  stern_tests(${name} DEPS ${A_DEPS})
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/net/net_fixture.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/sternhalma/online_fixture.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/net ${CMAKE_SOURCE_DIR}/tests/sternhalma
                                              ${CMAKE_SOURCE_DIR}/tests/table)
  stern_uses_resources(${name})
  target_compile_definitions(${name} PRIVATE STERN_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# stern_bench(NAME [DEPS libs...]): one Google Benchmark binary of every .cpp
# in the calling folder; built by default, never run by CTest.
function(stern_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()

# stern_uses_resources(TARGET): TARGET reads the generated resources; it is built after
# them and finds them through STERN_RESOURCE_DIR.
function(stern_uses_resources target)
  target_compile_definitions(${target} PRIVATE STERN_RESOURCE_DIR="${STERN_RESOURCE_DIR}")
  add_dependencies(${target} stern_resources)
endfunction()

# stern_solo_test(NAME COMMAND...): a test that needs a window, a whole machine or long real
# waits (end-to-end runs of the programs). It runs alone, after the parallel pass, so that
# such tests never compete with each other or with the rest; exit status 77 means skipped
# (a tool it needs is missing).
function(stern_solo_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200 RUN_SERIAL TRUE)
endfunction()
