# Run by cpack after it has built the packages, to finish the library
# package with what CPack (3.25, Debian 12's) cannot write:
# - Multi-Arch: same, so that the library of several architectures can be
#   installed side by side (CPack has no field for it);
# - ldconfig from the trigger alone. For a package that installs a shared
#   library into /usr/lib, CPack writes a postinst and a postrm that call
#   ldconfig, and lets a package override them only with scripts of its
#   own. The library package activates the ldconfig trigger instead (its
#   triggers file), as Debian packages do, so ldconfig would run twice:
#   CPack's two scripts are taken out again, and any other script is
#   refused so that nothing else is dropped unseen.
set(expected_postinst "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"configure\" ]; then\n\tldconfig\nfi\n")
set(expected_postrm "#!/bin/sh\n\nset -e\n\nif [ \"$1\" = \"remove\" ]; then\n\tldconfig\nfi\n")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${deb} NAME)
  if(NOT name MATCHES "^${CPACK_MV_LIBRARY_PACKAGE}_")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/finish-library-package)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  if(NOT EXISTS ${tree}/DEBIAN/triggers)
    message(FATAL_ERROR "${name}: no triggers file, so ldconfig would never run")
  endif()
  foreach(script postinst postrm)
    if(EXISTS ${tree}/DEBIAN/${script})
      file(READ ${tree}/DEBIAN/${script} text)
      if(NOT text STREQUAL expected_${script})
        message(FATAL_ERROR "${name}: its ${script} is not CPack's ldconfig call; look at it before dropping it:\n${text}")
      endif()
      file(REMOVE ${tree}/DEBIAN/${script})
    endif()
  endforeach()
  file(READ ${tree}/DEBIAN/control control)
  if(NOT control MATCHES "\nMulti-Arch: ")
    string(REGEX REPLACE "\nPackage: ([^\n]*)\n" "\nPackage: \\1\nMulti-Arch: same\n" control "\n${control}")
    string(SUBSTRING "${control}" 1 -1 control)
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
