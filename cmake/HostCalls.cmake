# cmake -DNM=nm -DOBJECTS=a.o|b.o -P HostCalls.cmake: fails when one of the objects calls a
# system call that the host layer (src/host) wraps. Run by deqov_host_calls_only (Layers.cmake).
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")

# The C library's names of the wrapped calls, with their 64-bit and older stat forms.
set(wrapped
  open open64 openat openat64 read pread pread64 write pwrite pwrite64 lseek lseek64
  ftruncate ftruncate64 fsync fdatasync close fcntl fcntl64 flock isatty posix_fadvise
  posix_fadvise64 readahead
  fstat fstat64 __fxstat __fxstat64 stat stat64 __xstat __xstat64 lstat lstat64 __lxstat
  __lxstat64 fstatat fstatat64 __fxstatat __fxstatat64 access faccessat
  unlink unlinkat link linkat rename renameat renameat2 mkdir mkdirat readlink syscall
  getdents64 getpid sigaction sigprocmask _exit)

set(found)
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND ${NM} -u ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} -u ${object} failed")
  endif()
  string(REGEX MATCHALL "U [^\n]+" undefined "${listing}")
  foreach(line IN LISTS undefined)
    string(REGEX REPLACE "^U ([^@]+).*$" "\\1" symbol "${line}")
    if(symbol IN_LIST wrapped)
      get_filename_component(name ${object} NAME)
      list(APPEND found "${name}: ${symbol}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " shown)
  message(FATAL_ERROR "System calls made past the host layer (call its wrappers instead):\n  ${shown}")
endif()
