# The install functions that every directory's install rules use; included before the
# subdirectories, while cmake/Install.cmake, at the end, installs the files of no one directory.

include(GNUInstallDirs)
find_program(DEQOV_GZIP gzip REQUIRED)

# Directories are 0755 whatever the umask of the build, so that two builds make the same package.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# deqov_strip_installed(FILE COMPONENT [OPTION...]): a stripped install (# `cmake --install --strip`) also drops the .comment and .note sections of the installed FILE, as
# Debian's dh_strip does, with the further strip OPTIONs.
function(deqov_strip_installed file component)
  list(JOIN ARGN " " options)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        ${options} \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${file}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${component})
endfunction()

# deqov_install_program(TARGET COMPONENT): the program into bin, stripped as above.
function(deqov_install_program target component)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  deqov_strip_installed(${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}> ${component})
endfunction()

# deqov_install_gzipped(FILE DESTINATION COMPONENT [MANUAL]): FILE compressed as FILE.gz, the
# way Debian wants manual pages. A MANUAL page names the documentation folder as
# /usr/share/doc/deqov and qov's data folder as /usr/share/qov, which are replaced by the ones
# under the prefix it is installed to, known only at install time, when that differs.
function(deqov_install_gzipped file destination component)
  cmake_parse_arguments(arg "MANUAL" "" "" ${ARGN})
  get_filename_component(name ${file} NAME)
  install(CODE "
    set(deqov_file \"${file}\")
    set(deqov_work \"${CMAKE_BINARY_DIR}/gzipped/${component}/${name}\")
    set(deqov_destination \"${destination}\")
    set(deqov_manual ${arg_MANUAL})
    set(deqov_doc_dir \"${CMAKE_INSTALL_DOCDIR}\")
    set(deqov_qov_data_dir \"${CMAKE_INSTALL_DATADIR}/qov\")
    set(deqov_gzip \"${DEQOV_GZIP}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallGzipped.cmake\")" COMPONENT ${component})
endfunction()
