# Read by cpack: the configuration, the service unit and mirva.pc name paths
# fixed when the build was configured, so the packages need a /usr build.
if(NOT CPACK_MV_CONFIGURED_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "The packages need a build configured with -DCMAKE_INSTALL_PREFIX=/usr "
                      "(this one has ${CPACK_MV_CONFIGURED_PREFIX}); scripts/package.sh does that.")
endif()
