# One static library per source folder, one test executable per test folder.
# Sources are globbed so that adding a module is adding its file pair.

# Unity builds of the libraries and the test executables: a target's sources compile
# several to one translation unit, so the standard library's, GoogleTest's and the
# project's headers are parsed once per batch instead of once per file, about half of the
# compile time. A file's batch follows from a hash of its path alone, and the number of
# batches only doubles as the target grows (each batch splits in two), so two files
# compiled apart never meet later unless one of them is new: a clash of names shows in
# the build of whoever adds the file. Names at namespace scope must therefore be unique
# within a library or a test folder (README, "Unity builds"). A using-directive at file
# scope reaches every later file of its batch, so files batch only with files that name
# the same namespaces in such directives.
option(VELMORA_UNITY "Compile the libraries and the tests in batches (unity build)" ON)
set(VELMORA_UNITY_BATCH 8 CACHE STRING "Least average number of test sources per unity batch")
set(VELMORA_UNITY_SRC_BATCH 8 CACHE STRING "Least average number of library sources per unity batch")
# velmora_unity(<target> <least average batch> [<alone>])
# Sources with a line matching the regular expression <alone> are compiled alone.
function(velmora_unity target least)
  if(NOT VELMORA_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(kinds)
  foreach(source ${sources})
    # A generated wrapper names the source it stands for.
    get_source_file_property(origin ${source} VELMORA_UNITY_ORIGIN)
    if(NOT origin)
      set(origin ${source})
    endif()
    set(origin_${source} ${origin})
    if(ARGC GREATER 2)
      file(STRINGS ${origin} alone REGEX "${ARGV2}")
      if(alone)
        set_property(SOURCE ${source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
        continue()
      endif()
    endif()
    file(STRINGS ${origin} usings REGEX "^using namespace [A-Za-z_:]+;")
    list(SORT usings)
    string(MAKE_C_IDENTIFIER "${usings}" kind)
    string(MD5 kind "${kind}")
    string(SUBSTRING "${kind}" 0 8 kind)
    list(APPEND files_${kind} ${source})
    list(APPEND kinds ${kind})
  endforeach()
  list(REMOVE_DUPLICATES kinds)
  foreach(kind ${kinds})
    list(LENGTH files_${kind} count)
    set(batches 1)
    math(EXPR next "2 * ${least}")
    while(next LESS_EQUAL count)
      math(EXPR batches "${batches} * 2")
      math(EXPR next "${batches} * 2 * ${least}")
    endwhile()
    foreach(source ${files_${kind}})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${origin_${source}})
      string(MD5 hash "${path}")
      string(SUBSTRING "${hash}" 0 6 head)
      math(EXPR batch "0x${head} % ${batches}")
      set_property(SOURCE ${source} PROPERTY UNITY_GROUP "${target}_${kind}_${batch}")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A fixture in one file's unnamed namespace is, to GCC, declared in an included file
    # of the batch, which it reports; each file's names stay its own as before.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# velmora_library(<folder> [NO_UNITY] [DEPS <lib>...] [SYSTEM <lib>...])
# Builds every .cpp under src/<folder>/ (one folder per module) into vl_<folder>. A
# module's OS forms sit in a posix/ folder beside it and build only on POSIX systems.
function(velmora_library folder)
  cmake_parse_arguments(ARG "NO_UNITY" "" "DEPS;SYSTEM" ${ARGN})
  string(REPLACE "/" "_" target "vl_${folder}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  if(NOT UNIX)
    list(FILTER sources EXCLUDE REGEX "/posix/")
  endif()
  if(NOT sources)
    # A folder not yet written is an empty interface so the layers above can name it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_SYSTEM} Threads::Threads)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM} Threads::Threads)
  # A file that registers a per-thread context at start-up is compiled alone: a program
  # links a library's object only when it names something in it, and in a batch the
  # registration would come along with any of its batch-mates (a test of a lower layer
  # would get the game's contexts and their message routes).
  if(NOT ARG_NO_UNITY)
    velmora_unity(${target} ${VELMORA_UNITY_SRC_BATCH} "PropSet(Create|Destroy)Fn\\(")
  endif()
endfunction()

# velmora_const_tables(<target> <data folder>)
# Every <name>.json in the folder is the shape of one constant table whose rows are
# <name>.csv beside it; tools/constgen.py checks them and writes gen/constgen/<name>.inc,
# which the target's sources include as "constgen/<name>.inc".
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# A version manager's launcher (pyenv's shim) costs about a second of CPU a call, more
# than the table it runs: the build calls the interpreter the launcher would start.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.executable)"
                OUTPUT_VARIABLE VELMORA_PYTHON OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE python_status ERROR_QUIET)
if(NOT python_status EQUAL 0 OR NOT EXISTS "${VELMORA_PYTHON}")
  set(VELMORA_PYTHON ${Python3_EXECUTABLE})
endif()
function(velmora_const_tables target folder)
  file(GLOB shapes CONFIGURE_DEPENDS ${folder}/*.json)
  set(generator ${PROJECT_SOURCE_DIR}/tools/constgen.py)
  set(outputs)
  foreach(shape ${shapes})
    get_filename_component(name ${shape} NAME_WE)
    set(output ${CMAKE_BINARY_DIR}/gen/constgen/${name}.inc)
    add_custom_command(OUTPUT ${output}
      COMMAND ${VELMORA_PYTHON} ${generator} ${shape} ${output}
      DEPENDS ${generator} ${shape} ${folder}/${name}.csv
      COMMENT "Constant table ${name}"
      VERBATIM)
    list(APPEND outputs ${output})
  endforeach()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/gen)
endfunction()

# velmora_test(<folder> [DEPS <lib>...])
# Builds every .cpp under tests/<folder>/ into <folder>_tests, registered as one CTest entry.
# The tests run headless whatever display the machine has: given one, SDL's video start
# brings in the session bus, whose library keeps an allocation that the leak checker
# reports at exit, failing programs whose tests all passed.
set(VELMORA_TEST_HEADLESS "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")

function(velmora_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}_tests")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vl_test_support GTest::gtest GTest::gmock)
  # A program of the game or a layer above it starts the game's contexts; a lower
  # layer's program (the client's, through the test peer) never does.
  if(vl_game IN_LIST ARG_DEPS)
    target_link_libraries(${name} PRIVATE vl_game_contexts)
  endif()
  if(VELMORA_TEST_SOURCE_FLAGS)
    separate_arguments(test_flags UNIX_COMMAND "${VELMORA_TEST_SOURCE_FLAGS}")
    target_compile_options(${name} PRIVATE ${test_flags})
  endif()
  velmora_unity(${name} ${VELMORA_UNITY_BATCH})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1"
    ENVIRONMENT_MODIFICATION "${VELMORA_TEST_HEADLESS}")
endfunction()

# Every bench/bench_<name>.cpp becomes one benchmark executable linking the
# project's libraries and the reference implementations measured beside them.
function(velmora_benchmarks)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/bench_*.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  endforeach()
endfunction()
