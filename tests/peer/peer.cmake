# The loopback test peer plays the servers; it is test code, never linked into the
# client. The local server that tools/run starts (VelmoraServer) is built from it.
file(GLOB peer_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/peer/*.cpp)
add_library(vl_test_peer STATIC ${peer_sources})
target_include_directories(vl_test_peer PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
# The file role serves maps written by the map core's writers and sound scripts written
# by the sound library's assembler, and the models' effects file from its writer.
target_link_libraries(vl_test_peer PUBLIC vl_model vl_map vl_sound vl_client vl_text vl_platform vl_base)
# The interface art the file role serves comes from the game controls' art list.
target_link_libraries(vl_test_peer PUBLIC vl_ui)
# The generated map is served with the checksum of the path data built from it.
target_link_libraries(vl_test_peer PUBLIC vl_path)
# The interface's form file is served from its checked-in source.
target_compile_definitions(vl_test_peer PRIVATE
  VL_PEER_FORM_SOURCE="${PROJECT_SOURCE_DIR}/src/ui/pregame/data/forms.ini")
# So are the interface's English strings.
target_compile_definitions(vl_test_peer PRIVATE
  VL_PEER_STRING_SOURCE="${PROJECT_SOURCE_DIR}/src/ui/pregame/data/strings.txt"
  VL_PEER_LANGUAGE_SOURCE="${PROJECT_SOURCE_DIR}/src/ui/pregame/data/languages.txt")
# The interface's font range files are rendered once per build by the font writer (a
# few seconds) and served from the build folder.
set(VL_FONT_RANGE_DIR ${CMAKE_BINARY_DIR}/fontranges)
add_custom_command(OUTPUT ${VL_FONT_RANGE_DIR}/written
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VL_FONT_RANGE_DIR}
  COMMAND fontgen scripts ${VL_FONT_RANGE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${VL_FONT_RANGE_DIR}/written
  DEPENDS fontgen ${PROJECT_SOURCE_DIR}/src/ui/pregame/uifontranges.h
  COMMENT "Rendering the interface's font range files")
add_custom_target(vl_font_ranges DEPENDS ${VL_FONT_RANGE_DIR}/written)
add_dependencies(vl_test_peer vl_font_ranges)
target_compile_definitions(vl_test_peer PRIVATE VL_PEER_FONT_RANGE_DIR="${VL_FONT_RANGE_DIR}")
# The sound content's ambient loop is encoded at start-up.
find_library(MP3LAME_LIBRARY mp3lame REQUIRED)
target_link_libraries(vl_test_peer PRIVATE ${MP3LAME_LIBRARY})
# Test code: batched as a test folder is.
velmora_unity(vl_test_peer ${VELMORA_UNITY_BATCH})

add_executable(VelmoraServer ${PROJECT_SOURCE_DIR}/tests/localserver/main.cpp)
target_link_libraries(VelmoraServer PRIVATE vl_test_peer vl_client vl_text vl_platform vl_base)
