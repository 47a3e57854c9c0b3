# What `cmake --install` puts where. Every file belongs to the install component named after the
# Debian package that ships it (debian/control), so that `cmake --install BUILD --component qov`
# installs qov's files alone and debian/*.install lists each package's.

# deqov: the DOS program and what documents it.
deqov_install_program(deqov deqov)
deqov_install_gzipped(${PROJECT_SOURCE_DIR}/docs/deqov.1 ${CMAKE_INSTALL_MANDIR}/man1 deqov MANUAL)
# bash-completion loads completions/NAME when NAME is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/completion/deqov
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT deqov)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/FORMAT.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deqov)

# qov, beside its program (src/qov): the page of the format, which both commands read, the MIME
# type that desktops tell the archives by, and the magic fragment that qov(5) hands to file -m.
deqov_install_gzipped(${PROJECT_SOURCE_DIR}/docs/qov.5 ${CMAKE_INSTALL_MANDIR}/man5 qov MANUAL)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/qov-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME qov.xml COMPONENT qov)
install(FILES ${PROJECT_SOURCE_DIR}/docs/qov.magic DESTINATION ${CMAKE_INSTALL_DATADIR}/qov
        COMPONENT qov)

# libqov-dev: a link page to libqov(3) for every function that qov.h declares, so that
# `man qov_strerror` finds the page that documents it.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/qov.h deqov_functions REGEX "^QOV_PUBLIC .*[ *]qov_[a-z_0-9]+\\(")
list(TRANSFORM deqov_functions REPLACE "^.*[ *](qov_[a-z_0-9]+)\\(.*$" "\\1")
set(deqov_links ${CMAKE_BINARY_DIR}/man-links)
file(REMOVE_RECURSE ${deqov_links})
file(MAKE_DIRECTORY ${deqov_links})
foreach(function IN LISTS deqov_functions)
  file(CREATE_LINK libqov.3.gz ${deqov_links}/${function}.3.gz SYMBOLIC)
  install(FILES ${deqov_links}/${function}.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
          COMPONENT libqov-dev)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/qov.h)
