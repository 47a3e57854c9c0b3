# Run at install time by the code that deqov_install_gzipped() (Install.cmake) installs: puts
# deqov_file, compressed with gzip -9n (no name, no time stamp, so the same bytes every time), as
# deqov_destination/NAME.gz under the prefix of this install.

if(IS_ABSOLUTE "${deqov_doc_dir}")
  set(DEQOV_DOC_DIR "${deqov_doc_dir}")
else()
  set(DEQOV_DOC_DIR "${CMAKE_INSTALL_PREFIX}/${deqov_doc_dir}")
endif()
configure_file("${deqov_file}" "${deqov_work}" COPYONLY)
if(deqov_manual AND NOT DEQOV_DOC_DIR STREQUAL "/usr/share/doc/deqov")
  file(READ "${deqov_work}" page)
  string(REPLACE "/usr/share/doc/deqov" "${DEQOV_DOC_DIR}" page "${page}")
  file(WRITE "${deqov_work}" "${page}")
endif()
execute_process(COMMAND "${deqov_gzip}" -9 -n -f "${deqov_work}" COMMAND_ERROR_IS_FATAL ANY)

if(IS_ABSOLUTE "${deqov_destination}")
  set(destination "${deqov_destination}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${deqov_destination}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${deqov_work}.gz")
