# Compiler flags shared by every target of the project.

add_library(mv_project_options INTERFACE)
add_library(mv::options ALIAS mv_project_options)

target_compile_options(mv_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${MV_WARNINGS_AS_ERRORS}>:-Werror>)

if(MV_SANITIZE)
  set(MV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${MV_SANITIZER_FLAGS})
  add_link_options(${MV_SANITIZER_FLAGS})
endif()

if(MV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "MV_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Helper for GoogleTest executables: one call per test program. Tests that
# need more environment set it themselves: the discovered tests' property
# list cannot carry a list-valued ENVIRONMENT.
function(mv_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE mv::options GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  # Labels go on the folder: the discovered tests' property list is
  # flattened on its way, so a list of labels would reach them cut to one.
  set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
endfunction()

if(MV_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
