# Install locations and the helpers the components use for their install
# rules. Every installed file belongs to one of the package components:
#   libmirva1  the client library and the window layer it needs
#   libmirva-dev  headers, the unversioned links, mirva.pc, the CMake package
#   halvern    halvernd, halvernctl, the service unit, /etc/halvern, examples
#   pellinor, wexmoor  the consoles
# `cmake --install` installs all of them; scripts/package.sh makes one Debian
# package per component.

# The shared libraries' ABI: bump MV_SOVERSION (and the package name
# libmirva<N> in packaging/) when a change breaks programs linked before it.
set(MV_SOVERSION 1)
set(MV_LIBRARY_VERSION ${MV_SOVERSION}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})

# Where the CMake package files of the library go.
set(MV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mirva)

# The service unit's directory under the prefix: /usr/lib/systemd/system for
# the packages' /usr prefix, which Debian 12's systemd reads like
# /lib/systemd/system.
set(MV_SYSTEMD_UNIT_DIR lib/systemd/system)

# mv_install_console(<target> COMPONENT <component>)
#
# Installs a console program and its desktop integration. The console's
# folder declares its desktop files on the program's target, before or after
# this call (they are read at the end of the configure step):
#
#   set_property(TARGET pellinor PROPERTY MV_DESKTOP_FILES desktop/pellinor.desktop)
#   set_property(TARGET pellinor PROPERTY MV_ICON_THEME_DIR desktop/icons)
#
# MV_DESKTOP_FILES: *.desktop entries, installed into share/applications.
# MV_ICON_THEME_DIR: a folder laid out as an icon theme tree
# (hicolor/48x48/apps/pellinor.png, hicolor/scalable/apps/pellinor.svg, ...),
# installed as it is into share/icons. Relative paths are taken from the
# folder that declares them.
function(mv_install_console target)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${ARG_COMPONENT})
  cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
                   mv_install_console_desktop_files [[${target}]] [[${ARG_COMPONENT}]] [[${CMAKE_CURRENT_SOURCE_DIR}]])")
endfunction()

function(mv_install_console_desktop_files target component source_dir)
  get_target_property(desktop_files ${target} MV_DESKTOP_FILES)
  if(desktop_files)
    foreach(file IN LISTS desktop_files)
      cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${source_dir})
      install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${component})
    endforeach()
  endif()
  get_target_property(icon_dir ${target} MV_ICON_THEME_DIR)
  if(icon_dir)
    cmake_path(ABSOLUTE_PATH icon_dir BASE_DIRECTORY ${source_dir})
    install(DIRECTORY ${icon_dir}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT ${component})
  endif()
endfunction()

# Where the switch's configuration goes: /etc for the packages' /usr prefix
# (an absolute path, so stage such a build with DESTDIR, as cpack does),
# otherwise etc under the prefix.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(MV_SYSCONF_DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR})
else()
  set(MV_SYSCONF_DESTINATION ${CMAKE_INSTALL_SYSCONFDIR})
endif()
