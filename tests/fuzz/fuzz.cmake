# libFuzzer targets, one per tests/fuzz/<name>_fuzz.cpp (clang; run them with tools/fuzz).
# Included by the top level when VELMORA_FUZZ is on, with or without the tests.
find_package(GTest REQUIRED)
# The in-memory files of the base tests, for targets that feed the file seam.
add_library(vl_fuzz_support STATIC ${PROJECT_SOURCE_DIR}/tests/base/file/memfiles.cpp)
target_include_directories(vl_fuzz_support PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(vl_fuzz_support PUBLIC vl_base GTest::gtest)
file(GLOB fuzz_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
set(fuzz_targets)
foreach(source ${fuzz_sources})
  get_filename_component(name ${source} NAME_WE)
  add_executable(${name} ${source})
  # tools/fuzz finds the programs here.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE vl_fuzz_support vl_path vl_map vl_model vl_sound vl_game vl_graphics vl_image vl_client vl_text vl_oslayer_d3d vl_platform vl_base)
  # Targets that drive a connection on the game thread use the loopback peer's bench.
  if(TARGET vl_test_peer)
    target_link_libraries(${name} PRIVATE vl_test_peer)
  endif()
  list(APPEND fuzz_targets ${name})
endforeach()
# Every target at once: tools/fuzz all and the CI build this.
add_custom_target(fuzz_all DEPENDS ${fuzz_targets})
