// renameat2, which musl 1.2.3 lacks, as the system call itself.
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to,
                         unsigned flags) {
  return static_cast<int>(syscall(SYS_renameat2, from_folder, from, to_folder, to, flags));
}
