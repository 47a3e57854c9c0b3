# The static deqov on musl (Debian's musl-tools). A static glibc program spends about a quarter
# of a millisecond starting before main; a static musl one next to nothing, which is most of a
# small add or a list. deqov needs nothing of the C++ library at run time: compiled without
# exceptions, RTTI and thread-safe statics, it links against musl's libc.a and libgcc alone, and
# a reference to anything more fails the link instead of pulling in code built for glibc.
#
# DEQOV_LIBC: auto (musl when its headers and libc.a are found), musl, or glibc. It matters only
# to a static build with GCC and without the sanitizers; the others are always on glibc.

set(DEQOV_LIBC auto CACHE STRING "C library of the static deqov: auto, musl or glibc")
set_property(CACHE DEQOV_LIBC PROPERTY STRINGS auto musl glibc)

string(REGEX REPLACE "-gnu.*$" "-musl" deqov_musl_triplet "${CMAKE_LIBRARY_ARCHITECTURE}")
find_path(DEQOV_MUSL_INCLUDE_DIR stdio.h
          PATHS /usr/include/${deqov_musl_triplet} /usr/lib/musl/include NO_DEFAULT_PATH)
find_path(DEQOV_MUSL_LIBRARY_DIR libc.a crt1.o
          PATHS /usr/lib/${deqov_musl_triplet} /usr/lib/musl/lib NO_DEFAULT_PATH)

set(DEQOV_ON_MUSL OFF)
if(DEQOV_STATIC AND NOT DEQOV_SANITIZE AND NOT DEQOV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND NOT DEQOV_LIBC STREQUAL "glibc")
  if(DEQOV_MUSL_INCLUDE_DIR AND DEQOV_MUSL_LIBRARY_DIR)
    set(DEQOV_ON_MUSL ON)
  elseif(DEQOV_LIBC STREQUAL "musl")
    message(FATAL_ERROR "DEQOV_LIBC is musl, but musl is not found (install musl-tools)")
  endif()
endif()
if(DEQOV_STATIC AND NOT DEQOV_ON_MUSL)
  message(STATUS "deqov: linked statically on glibc (musl-tools start it faster)")
endif()

# deqov_link_on_musl(TARGET): TARGET, an executable, is built instead from its own sources and
# those of every library of this project that it links, compiled against musl's headers, and
# linked statically against musl. Called once every target is defined.
function(deqov_link_on_musl target)
  set(pending ${target})
  set(seen)
  set(sources)
  set(includes)
  set(definitions)
  set(options)
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(folder ${current} SOURCE_DIR)
    if(NOT current STREQUAL target)
      get_target_property(own ${current} SOURCES)
      foreach(source ${own})
        if(source MATCHES "^\\$<")
          message(FATAL_ERROR "deqov_link_on_musl: ${current} has the generated source ${source}")
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder})
        list(APPEND sources ${source})
      endforeach()
    endif()
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(values ${current} ${property})
      if(values)
        list(APPEND includes ${values})
      endif()
    endforeach()
    foreach(property COMPILE_DEFINITIONS INTERFACE_COMPILE_DEFINITIONS)
      get_target_property(values ${current} ${property})
      if(values)
        list(APPEND definitions ${values})
      endif()
    endforeach()
    get_target_property(values ${current} COMPILE_OPTIONS)
    if(values)
      list(APPEND options ${values})
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${current} ${property})
      if(values)
        list(APPEND pending ${values})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES includes)
  list(REMOVE_DUPLICATES definitions)
  list(REMOVE_DUPLICATES options)

  # The C++ library's own headers and the compiler's, then musl's instead of glibc's; the kernel's
  # linux/ and asm/ headers from a folder that holds nothing else.
  set(system_includes)
  foreach(folder ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
    if(folder MATCHES "/c\\+\\+/|/gcc/")
      list(APPEND system_includes "SHELL:-isystem ${folder}")
    endif()
  endforeach()
  set(kernel_headers ${PROJECT_BINARY_DIR}/musl-kernel-headers)
  file(MAKE_DIRECTORY ${kernel_headers})
  foreach(link linux asm-generic)
    file(CREATE_LINK /usr/include/${link} ${kernel_headers}/${link} SYMBOLIC)
  endforeach()
  file(CREATE_LINK /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/asm ${kernel_headers}/asm SYMBOLIC)

  set_property(TARGET ${target} PROPERTY LINK_LIBRARIES "")
  target_sources(${target} PRIVATE ${sources} ${PROJECT_SOURCE_DIR}/cmake/musl/renameat2.cpp)
  target_include_directories(${target} PRIVATE ${includes})
  target_compile_definitions(${target} PRIVATE ${definitions})
  target_compile_options(${target} PRIVATE ${options} -nostdinc ${system_includes}
    "SHELL:-isystem ${DEQOV_MUSL_INCLUDE_DIR}" "SHELL:-idirafter ${kernel_headers}"
    "SHELL:-include ${PROJECT_SOURCE_DIR}/cmake/musl/compat.h"
    -fno-exceptions -fno-rtti -fno-threadsafe-statics)

  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  foreach(part crtbeginT crtend)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${part}.o
                    OUTPUT_VARIABLE ${part} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  set(lib ${DEQOV_MUSL_LIBRARY_DIR})
  # Two segments instead of four, and no page kept apart for a RELRO that no loader of a static
  # musl program applies: fewer pages to map and fault in at every start, 4 % of a run that does
  # nothing.
  target_link_options(${target} PRIVATE -static -no-pie -nostdlib
                      -Wl,-z,noseparate-code -Wl,-z,norelro
                      ${lib}/crt1.o ${lib}/crti.o ${crtbeginT})
  target_link_libraries(${target} PRIVATE -Wl,--start-group ${lib}/libc.a ${libgcc}
                        -Wl,--end-group ${crtend} ${lib}/crtn.o)
endfunction()
