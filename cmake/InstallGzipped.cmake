# Run at install time by the code that deqov_install_gzipped() (Install.cmake) installs: puts
# deqov_file, compressed with gzip -9n (no name, no time stamp, so the same bytes every time), as
# deqov_destination/NAME.gz under the prefix of this install.

configure_file("${deqov_file}" "${deqov_work}" COPYONLY)
if(deqov_manual)
  file(READ "${deqov_work}" page)
  foreach(pair "/usr/share/doc/deqov;${deqov_doc_dir}" "/usr/share/qov;${deqov_qov_data_dir}")
    list(GET pair 0 named)
    list(GET pair 1 folder)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    string(REPLACE "${named}" "${folder}" page "${page}")
  endforeach()
  file(WRITE "${deqov_work}" "${page}")
endif()
execute_process(COMMAND "${deqov_gzip}" -9 -n -f "${deqov_work}" COMMAND_ERROR_IS_FATAL ANY)

if(IS_ABSOLUTE "${deqov_destination}")
  set(destination "${deqov_destination}")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${deqov_destination}")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${deqov_work}.gz")
