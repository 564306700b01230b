# Compiler flags shared by every target of the project.

# Rebuilds of unchanged sources (another preset, another checkout) come from
# ccache when it is installed; the build does not need it.
find_program(MV_CCACHE ccache)
if(MV_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${MV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${MV_CCACHE})
endif()

add_library(mv_project_options INTERFACE)
add_library(mv::options ALIAS mv_project_options)

target_compile_options(mv_project_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${MV_WARNINGS_AS_ERRORS}>:-Werror>)

# -Wnull-dereference: clang checks it in the front end, on our own code, and
# keeps it. GCC checks it only after optimisation (it is silent at -O0), on
# whatever got inlined: at -O2/-O3 it fires inside Asio's scheduler and
# GoogleTest's matchers, paths that cannot be reached, and the place it names
# is not ours to change. So GCC builds leave it off everywhere, rather than
# file by file; clang-tidy's null-dereference analysis covers our code.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(mv_project_options INTERFACE -Wnull-dereference)
endif()

# GCC 12's -Wrestrict reports overlapping copies inside std::string's own
# operator+ and assign once they are inlined at -O2/-O3 (GCC bug 105329,
# mended in GCC 13): a false positive in the standard library, not in the
# code that calls it. Off for those GCC versions in optimised builds, on
# everywhere else.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(mv_project_options INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()

# Debian's hardening flags, for the release preset and the packages built
# from it: a stack protector, fortified libc calls (they need optimisation),
# stack clash protection, full RELRO with immediate binding, and PIE for
# programs. The sanitizer and fuzz builds leave them off: _FORTIFY_SOURCE and
# AddressSanitizer check the same calls in ways that do not mix.
if(MV_HARDENING)
  if(MV_SANITIZE OR MV_FUZZ)
    message(FATAL_ERROR "MV_HARDENING does not combine with MV_SANITIZE or MV_FUZZ")
  endif()
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
    -Wformat -Werror=format-security
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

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
