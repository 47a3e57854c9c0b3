# Where `cmake --install` puts the files, and how `cpack -G DEB` packs them: every install
# component is the Debian package of the same name, declared with deqov_debian_package().

set(DEQOV_DEB_MAINTAINER "deqov developers <developers@deqov.invalid>"
    CACHE STRING "Maintainer field of the Debian packages")

# deqov_debian_package(PACKAGE SECTION SUMMARY DESCRIPTION): the install component PACKAGE is
# the Debian package PACKAGE. DESCRIPTION is the long description; cpack indents its lines as
# Debian wants them.
function(deqov_debian_package package section summary description)
  string(TOUPPER ${package} var)
  set(CPACK_DEBIAN_${var}_PACKAGE_NAME ${package} PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${var}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  set(deqov_debian_packages ${deqov_debian_packages} ${package} PARENT_SCOPE)
endfunction()

# The packages, split as the distribution splits its own archive libraries. A package is made
# when its component has something to install, so install(... COMPONENT PACKAGE) is all that
# adding a file to one takes.
deqov_debian_package(deqov utils "archiver for the QOV archives of a DOS program"
  "deqov keeps up to 150 files, uncompressed, in one archive of the QOV format
and gets them out again, byte for byte as the DOS program that made such
archives did: the same archive layout, the same listings, the same exit
codes and the same one-line failure reports. Names are handled as DOS
users expect them: upper-cased, looked up case-insensitively, with a
backslash or a slash as the separator, and stored in code page 866.")
deqov_debian_package(qov utils "archiver for QOV archives with the conventions of Linux tools"
  "qov reads and writes the QOV archives of deqov and the DOS program behind
it, with the conventions of the usual Linux archivers.")
deqov_debian_package(libqov0 libs "library for reading and writing QOV archives"
  "libqov reads and writes the QOV archives of deqov and the DOS program
behind it, through a C interface.
.
This package holds the shared library.")
deqov_debian_package(libqov-dev libdevel "library for reading and writing QOV archives - development files"
  "libqov reads and writes the QOV archives of deqov and the DOS program
behind it, through a C interface.
.
This package holds the header, the static library, the pkg-config and
CMake files and the manual page.")

# deqov: the DOS program and what documents it.
deqov_install_program(deqov deqov)
deqov_install_gzipped(${PROJECT_SOURCE_DIR}/docs/deqov.1 ${CMAKE_INSTALL_MANDIR}/man1 deqov MANUAL)
deqov_install_gzipped(${PROJECT_SOURCE_DIR}/docs/qov.5 ${CMAKE_INSTALL_MANDIR}/man5 deqov MANUAL)
# bash-completion loads completions/NAME when NAME is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/completion/deqov
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT deqov)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/FORMAT.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deqov)
# Only in the package: a plain `cmake --install` has no use for it.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/deqov.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME deqov
        COMPONENT deqov EXCLUDE_FROM_ALL)

# Every package made has the copyright file and the changelog in its doc folder.
get_cmake_property(deqov_installed_components COMPONENTS)
foreach(package IN LISTS deqov_debian_packages)
  if(package IN_LIST deqov_installed_components)
    list(APPEND CPACK_COMPONENTS_ALL ${package})
    set(doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${doc} COMPONENT ${package})
    deqov_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${doc} ${package})
  endif()
endforeach()

# Without SOURCE_DATE_EPOCH, cpack takes the date of the newest changelog entry, as dpkg does,
# for every time stamp in the packages; with it, that time (cmake/CPackProjectConfig.cmake).
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog deqov_changelog_dates REGEX "^ -- ")
list(GET deqov_changelog_dates 0 deqov_changelog_date)
string(REGEX REPLACE "^ -- .*>  " "" deqov_changelog_date "${deqov_changelog_date}")
execute_process(COMMAND date -u -d "${deqov_changelog_date}" +%s
                OUTPUT_VARIABLE CPACK_DEQOV_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)

# libqov0's control files. A package built against libqov.so.0 takes its dependency on libqov0
# from them: from the symbols file, one line for each symbol that the library exports (the list
# that the libqov step checks the exports against), or from the shlibs file. The trigger has
# ldconfig refresh its cache once dpkg is done, as the distribution's own libraries do.
get_target_property(deqov_soversion qov_shared SOVERSION)
get_target_property(deqov_libqov_dir qov_shared BINARY_DIR)
file(STRINGS ${PROJECT_SOURCE_DIR}/src/libqov/libqov.map deqov_version_node REGEX "^[A-Z0-9_]+ {")
string(REGEX REPLACE " {.*" "" deqov_version_node "${deqov_version_node}")
file(STRINGS ${PROJECT_SOURCE_DIR}/src/libqov/qov.symbols deqov_symbols)
list(SORT deqov_symbols)
set(deqov_control "libqov.so.${deqov_soversion} libqov0 #MINVER#\n* Build-Depends-Package: libqov-dev\n")
foreach(symbol IN LISTS deqov_symbols)
  string(APPEND deqov_control " ${symbol}@${deqov_version_node} ${PROJECT_VERSION}\n")
endforeach()
set(deqov_control_dir ${CMAKE_BINARY_DIR}/control/libqov0)
file(CONFIGURE OUTPUT ${deqov_control_dir}/symbols CONTENT "${deqov_control}")
file(CONFIGURE OUTPUT ${deqov_control_dir}/shlibs
     CONTENT "libqov ${deqov_soversion} libqov0 (>= ${PROJECT_VERSION})\n")
file(CONFIGURE OUTPUT ${deqov_control_dir}/triggers CONTENT "activate-noawait ldconfig\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/src/libqov/libqov.map ${PROJECT_SOURCE_DIR}/src/libqov/qov.symbols)
set(CPACK_DEBIAN_LIBQOV0_PACKAGE_CONTROL_EXTRA
    ${deqov_control_dir}/shlibs ${deqov_control_dir}/symbols ${deqov_control_dir}/triggers)
set(CPACK_DEBIAN_LIBQOV0_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# cpack would find the library's own dependencies with dpkg-shlibdeps too, but then also write
# maintainer scripts that call ldconfig, which the trigger replaces; so dpkg-shlibdeps is run on
# it at cpack time, by cmake/CPackProjectConfig.cmake.
set(CPACK_DEBIAN_LIBQOV0_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEQOV_LIBQOV "${deqov_libqov_dir}/libqov.so.${deqov_soversion}")
set(CPACK_DEQOV_SHLIBDEPS_WORK ${CMAKE_BINARY_DIR}/control/libqov0-shlibdeps)

# Values reach CPackConfig.cmake exactly as written here, quotes and backslashes included.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME deqov)
set(CPACK_PACKAGE_VENDOR "deqov developers")
set(CPACK_PACKAGE_CONTACT "${DEQOV_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DEQOV_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The dependencies are what dpkg-shlibdeps finds the programs linked against: nothing for the
# static deqov, the C runtime for qov, and for its module of export and mount also libfuse3 and
# the libraries of the static libarchive. It finds libqov.so.0 in the build tree, where it has no
# package; qov and libqov-dev need the libqov0 of their own build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${deqov_libqov_dir})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_QOV_PACKAGE_DEPENDS "libqov0 (= ${PROJECT_VERSION})")
# qov mount, run by a user who is not root, mounts through fusermount3.
set(CPACK_DEBIAN_QOV_PACKAGE_RECOMMENDS "fuse3")
set(CPACK_DEBIAN_LIBQOV-DEV_PACKAGE_DEPENDS "libqov0 (= ${PROJECT_VERSION})")

include(CPack)
