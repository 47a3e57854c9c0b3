# Run at install time by the code that src/libqov/CMakeLists.txt installs: writes qov_pc from
# qov_pc_in for the prefix of this install, and installs it into the pkgconfig folder of
# qov_libdir. Directories given as absolute paths stay as they are.

set(qov_pc_prefix "${CMAKE_INSTALL_PREFIX}")
foreach(kind libdir includedir)
  if(IS_ABSOLUTE "${qov_${kind}}")
    set(qov_pc_${kind} "${qov_${kind}}")
  else()
    set(qov_pc_${kind} "\${prefix}/${qov_${kind}}")
  endif()
endforeach()
configure_file("${qov_pc_in}" "${qov_pc}" @ONLY)

if(IS_ABSOLUTE "${qov_libdir}")
  set(destination "${qov_libdir}/pkgconfig")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/${qov_libdir}/pkgconfig")
endif()
file(INSTALL DESTINATION "${destination}" TYPE FILE FILES "${qov_pc}")
