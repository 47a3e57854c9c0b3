# qov_static_libarchive(RESULT): in RESULT, what a shared object links to take libarchive from its
# static library: libarchive.a, then each library that libarchive needs (pkg-config --static), as
# its static library where the parts that qov's calls need can go into a shared object, else as
# the shared one, and only where those parts need it. Empty when libarchive.a is missing or that
# does not link; the caller then takes the shared libarchive. Needs
# pkg_check_modules(QOV_LIBARCHIVE ... libarchive) first.
include(CheckCXXSourceCompiles)

# In `variable`: whether a shared object that calls every writer and filter that export selects and every reader
# that file_kind.cpp asks for links with `libraries`, nothing left unresolved. Debian builds most
# static libraries for programs (-fPIE), which is enough when the shared object exports none of
# their symbols, but some parts of libbz2.a and libzstd.a address the C library's stdout or stderr
# directly, which no shared object can.
function(qov_libarchive_links variable libraries)
  set(CMAKE_REQUIRED_FLAGS -fPIC)
  set(CMAKE_REQUIRED_INCLUDES ${QOV_LIBARCHIVE_INCLUDE_DIRS})
  set(CMAKE_REQUIRED_LIBRARIES ${libraries})
  set(CMAKE_REQUIRED_LINK_OPTIONS -shared -Wl,--no-undefined -Wl,--gc-sections
                                  -Wl,--exclude-libs,ALL)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <archive.h>
int qov_probe() {
  archive* writer = archive_write_new();
  archive_write_set_format_gnutar(writer); archive_write_set_format_pax(writer);
  archive_write_set_format_ustar(writer); archive_write_set_format_zip(writer);
  archive_write_set_format_7zip(writer); archive_write_set_format_cpio(writer);
  archive_write_add_filter_gzip(writer); archive_write_add_filter_bzip2(writer);
  archive_write_add_filter_xz(writer); archive_write_add_filter_zstd(writer);
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader); archive_read_support_filter_bzip2(reader);
  archive_read_support_filter_xz(reader); archive_read_support_filter_lzip(reader);
  archive_read_support_filter_compress(reader);
  archive_read_support_format_tar(reader); archive_read_support_format_zip(reader);
  archive_read_support_format_7zip(reader); archive_read_support_format_cpio(reader);
  archive_read_support_format_ar(reader); archive_read_support_format_iso9660(reader);
  archive_read_support_format_cab(reader); archive_read_support_format_lha(reader);
  archive_read_support_format_rar(reader); archive_read_support_format_rar5(reader);
  archive_read_open_filename(reader, "", 10240);
  return archive_write_free(writer) + archive_read_free(reader);
}]] ${variable})
endfunction()

function(qov_static_libarchive result)
  set(${result} "" PARENT_SCOPE)
  find_library(QOV_LIBARCHIVE_STATIC NAMES libarchive.a HINTS ${QOV_LIBARCHIVE_LIBRARY_DIRS})
  if(NOT QOV_LIBARCHIVE_STATIC)
    return()
  endif()
  set(names ${QOV_LIBARCHIVE_STATIC_LIBRARIES})
  list(REMOVE_ITEM names archive)
  foreach(name IN LISTS names)
    string(MAKE_C_IDENTIFIER "${name}" id)
    find_library(QOV_${id}_SHARED NAMES ${name} HINTS ${QOV_LIBARCHIVE_STATIC_LIBRARY_DIRS})
    find_library(QOV_${id}_STATIC NAMES lib${name}.a HINTS ${QOV_LIBARCHIVE_STATIC_LIBRARY_DIRS})
  endforeach()
  # Library by library, in pkg-config's order, the libraries still to decide taken shared: none
  # at all where the parts of libarchive that qov calls need none of it (xar's libxml2 is then
  # not even named: a library named is loaded, used or not, when a part left out had called it),
  # else its static library, else the shared one.
  set(chosen ${QOV_LIBARCHIVE_STATIC})
  set(shared)
  set(remaining ${names})
  foreach(name IN LISTS names)
    list(REMOVE_ITEM remaining ${name})
    set(rest)
    foreach(other IN LISTS remaining)
      string(MAKE_C_IDENTIFIER "${other}" id)
      if(QOV_${id}_SHARED)
        list(APPEND rest ${QOV_${id}_SHARED})
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${name}" id)
    qov_libarchive_links(QOV_LIBARCHIVE_NEEDS_NO_${id} "${chosen};${shared};${rest}")
    if(QOV_LIBARCHIVE_NEEDS_NO_${id})
      continue()
    endif()
    if(QOV_${id}_STATIC)
      qov_libarchive_links(QOV_LIBARCHIVE_LINKS_STATIC_${id}
                           "${chosen};${QOV_${id}_STATIC};${shared};${rest}")
      if(QOV_LIBARCHIVE_LINKS_STATIC_${id})
        list(APPEND chosen ${QOV_${id}_STATIC})
        continue()
      endif()
    endif()
    if(QOV_${id}_SHARED)
      list(APPEND shared ${QOV_${id}_SHARED})
    endif()
  endforeach()
  qov_libarchive_links(QOV_LIBARCHIVE_LINKS_STATICALLY "${chosen};${shared}")
  if(QOV_LIBARCHIVE_LINKS_STATICALLY)
    set(${result} ${chosen} ${shared} PARENT_SCOPE)
  endif()
endfunction()
