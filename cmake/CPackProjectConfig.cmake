# Read by cpack before it makes the packages (CPACK_PROJECT_CONFIG_FILE in cmake/Install.cmake).

# Every time stamp in the packages: SOURCE_DATE_EPOCH when it is set, the date of the newest
# changelog entry otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_DEQOV_CHANGELOG_EPOCH})
endif()

# libqov0 depends on what dpkg-shlibdeps finds the built library linked against.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(work "${CPACK_DEQOV_SHLIBDEPS_WORK}")
  file(REMOVE_RECURSE "${work}")
  # dpkg-shlibdeps wants a debian/control, which may be empty, in its working folder.
  file(WRITE "${work}/debian/control" "")
  # Its warning that the library is not in a package's tree is told only when it fails.
  execute_process(COMMAND dpkg-shlibdeps -O "${CPACK_DEQOV_LIBQOV}"
                  WORKING_DIRECTORY "${work}"
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-shlibdeps on ${CPACK_DEQOV_LIBQOV}: ${errors}")
  endif()
  file(REMOVE_RECURSE "${work}")
  string(REGEX REPLACE "^shlibs:Depends=" "" CPACK_DEBIAN_LIBQOV0_PACKAGE_DEPENDS "${depends}")
endif()
