# Where `cmake --install` puts the program, its manual page and its bash completion, and how
# `cpack -G DEB` packs the same files into a Debian package.

include(GNUInstallDirs)

install(TARGETS deqov RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/deqov.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# bash-completion loads completions/NAME when NAME is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/completion/deqov
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/FORMAT.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The maintainer is whoever configured the build, as git knows them; a neutral contact otherwise.
set(deqov_maintainer "deqov maintainers <deqov@localhost>")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} config user.name
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE deqov_git_name OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE deqov_git_name_result)
  execute_process(COMMAND ${GIT_EXECUTABLE} config user.email
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE deqov_git_email OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE deqov_git_email_result)
  if(deqov_git_name_result EQUAL 0 AND deqov_git_email_result EQUAL 0
     AND deqov_git_name AND deqov_git_email)
    set(deqov_maintainer "${deqov_git_name} <${deqov_git_email}>")
  endif()
endif()

# Values reach CPackConfig.cmake exactly as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME deqov)
set(CPACK_PACKAGE_VENDOR "deqov maintainers")
set(CPACK_PACKAGE_CONTACT "${deqov_maintainer}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archiver for the QOV archives of a DOS program")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${deqov_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description under the summary line; cpack indents its lines as Debian wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "deqov keeps up to 150 files, uncompressed, in one archive of the QOV format
and gets them out again, byte for byte as the DOS program that made such
archives did: the same archive layout, the same listings, the same exit
codes and the same one-line failure reports. Names are handled as DOS
users expect them: upper-cased, looked up case-insensitively, with a
backslash or a slash as the separator, and stored in code page 866.")
# The dependencies are what dpkg-shlibdeps finds the program linked against: nothing for the
# static release build, the C and C++ runtimes for a dynamic one.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

include(CPack)
