# Build conventions shared by every subsystem folder.
#
#   orvane_library(NAME <target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#                  [TEST_DEPS <targets...>])
#
# Called from a subsystem folder's CMakeLists.txt. Every .cpp below the folder, except those
# under tests/ and under nested folders that are subsystems of their own, becomes one shared
# library, which enters itself under <target> in the registry of loaded modules
# (Platform/Native/Module.h). The folder's parent directory is the include root, so code includes
# "OrvaneEngineCore/Log/Log.h" or "Platform/Scene/SceneObject.h".
# When the folder has tests/*.cpp they become one GoogleTest binary <target>_tests,
# registered with CTest (linked with TEST_DEPS too, e.g. an in-process peer); tests find fixtures through ORVANE_TEST_DATA and the source tree
# through ORVANE_SOURCE_DIR.

if(ORVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ORVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The same warnings from gcc and clang; CI's presets (and `make test WERROR=ON`) make them errors.
option(ORVANE_WARNINGS_AS_ERRORS "Compiler warnings fail the build" OFF)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wno-unused-parameter)
  if(ORVANE_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
  endif()
endif()

include(GoogleTest)

# Folders that are subsystems of their own and so are skipped when a parent globs its sources.
set(ORVANE_NESTED_SUBSYSTEMS OrvaneClient/ui)

function(orvane_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  foreach(nested IN LISTS ORVANE_NESTED_SUBSYSTEMS)
    set(nested_dir ${CMAKE_SOURCE_DIR}/${nested})
    if(NOT nested_dir STREQUAL dir)
      list(FILTER srcs EXCLUDE REGEX "^${nested_dir}/")
    endif()
  endforeach()
  if(srcs)
    # The library enters itself in the registry of loaded modules under its target name.
    set(module_entry ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_ModuleEntry.cpp)
    file(CONFIGURE OUTPUT ${module_entry} CONTENT
      "#include \"Platform/Native/Module.h\"\nstatic const Platform::ModuleEntry orvaneModuleEntry(\"${ARG_NAME}\");\n")
    list(APPEND srcs ${module_entry})
    add_library(${ARG_NAME} SHARED ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${ARG_NAME} INTERFACE)
    set(scope INTERFACE)
  endif()
  get_filename_component(include_root ${dir} DIRECTORY)
  # Subsystems below a folder (Root/sdk, OrvaneEngine/scene) include from the tree root too.
  target_include_directories(${ARG_NAME} ${scope} ${include_root} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${ARG_NAME} ${scope} ${ARG_DEPS} Threads::Threads)
  if(ARG_PRIVATE_DEPS)
    if(srcs)
      target_link_libraries(${ARG_NAME} PRIVATE ${ARG_PRIVATE_DEPS})
    else()
      target_link_libraries(${ARG_NAME} INTERFACE ${ARG_PRIVATE_DEPS})
    endif()
  endif()

  file(GLOB test_srcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(test_srcs AND ORVANE_TESTS)
    add_executable(${ARG_NAME}_tests ${test_srcs})
    target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${ARG_NAME}_tests PRIVATE
      ORVANE_TEST_DATA="${dir}/tests/data"
      ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      ORVANE_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${ARG_NAME}_tests
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# One benchmark program: orvane_bench(<name> <sources...> DEPS <targets...>)
function(orvane_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# One libFuzzer target: orvane_fuzz(<name> <source> DEPS <targets...>)
function(orvane_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(fuzz_${name} ${ARG_SOURCES})
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
