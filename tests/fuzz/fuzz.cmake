# The fuzz targets, one per tests/fuzz/<name>_fuzz.cpp, built one of two ways:
# - VELMORA_FUZZ (clang, tools/fuzz): libFuzzer programs for coverage-guided runs;
# - the test build: each target linked with fuzzreplay.cpp and registered with CTest,
#   which runs its seeds and a short seeded mutation loop with the suite's sanitizers.
find_package(GTest REQUIRED)
# The in-memory files of the base tests, for targets that feed the file seam.
add_library(vl_fuzz_support STATIC ${PROJECT_SOURCE_DIR}/tests/base/file/memfiles.cpp)
target_include_directories(vl_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(vl_fuzz_support PUBLIC vl_base GTest::gtest)
if(NOT VELMORA_FUZZ)
  add_library(vl_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzzreplay.cpp)
  target_include_directories(vl_fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vl_fuzz_replay PUBLIC vl_base)
endif()
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
set(fuzz_targets)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  # tools/fuzz finds the programs here.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(VELMORA_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay main comes first so that it, not a library, provides main().
    target_link_libraries(${name} PRIVATE vl_fuzz_replay)
    if(VELMORA_TEST_SOURCE_FLAGS)
      separate_arguments(test_flags UNIX_COMMAND "${VELMORA_TEST_SOURCE_FLAGS}")
      target_compile_options(${name} PRIVATE ${test_flags})
    endif()
  endif()
  target_link_libraries(${name} PRIVATE vl_fuzz_support vl_path vl_map vl_model vl_sound vl_game vl_graphics vl_image vl_client vl_text vl_oslayer_d3d vl_platform vl_base)
  # Targets that drive a connection on the game thread use the loopback peer's bench.
  if(TARGET vl_test_peer)
    target_link_libraries(${name} PRIVATE vl_test_peer)
  endif()
  list(APPEND fuzz_targets ${name})
  if(NOT VELMORA_FUZZ)
    string(REGEX REPLACE "_fuzz$" "" short ${name})
    set(seeds)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${short})
      set(seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${short})
    endif()
    add_test(NAME fuzz_${short} COMMAND ${name} -max_total_time=2 ${seeds}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(fuzz_${short} PROPERTIES TIMEOUT 300 LABELS fuzz
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  endif()
endforeach()
# Every target at once: tools/fuzz all builds this.
add_custom_target(fuzz_all DEPENDS ${fuzz_targets})
