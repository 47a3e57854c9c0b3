// libqov_faulty: libqov linked in, over the seam of faulty_system_calls.cpp, doing one call.
//   libqov_faulty add ARCHIVE FILE NAME [sync]  qov_add_fd of FILE under NAME, the archive made
//                                            when missing; with QOV_ADD_SYNC after "sync"
//   libqov_faulty extract ARCHIVE NAME OUT   qov_extract_fd of member NAME into the new file OUT
// Prints the status of the call that failed, and exits 0 when every call gave QOV_OK. The
// program's own opens and closes go to the kernel: only the library's calls are planned.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "qov.h"

namespace {

int Report(const char* call, int status) {
  if (status < 0) std::printf("%s: %d\n", call, status);
  return status < 0 ? 1 : 0;
}

int Add(const char* path, const char* file, const char* name, unsigned flags) {
  qov_archive* archive = nullptr;
  if (Report("qov_open", qov_open(&archive, path, QOV_UPDATE | QOV_CREATE)) != 0) return 1;
  const int fd = open(file, O_RDONLY | O_CLOEXEC);
  int failed = Report("qov_add_fd", qov_add_fd(archive, fd, name, flags, nullptr));
  close(fd);
  failed |= Report("qov_close", qov_close(archive));
  return failed;
}

int Extract(const char* path, const char* name, const char* out) {
  qov_archive* archive = nullptr;
  if (Report("qov_open", qov_open(&archive, path, QOV_READ)) != 0) return 1;
  qov_entry entry;
  int failed = Report("qov_find", qov_find(archive, name, 0, &entry));
  if (failed == 0) {
    const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    failed = Report("qov_extract_fd", qov_extract_fd(archive, entry.slot, fd));
    close(fd);
  }
  failed |= Report("qov_close", qov_close(archive));
  return failed;
}

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "add") == 0) {
    const bool sync = argc == 6 && std::strcmp(argv[5], "sync") == 0;
    return Add(argv[2], argv[3], argv[4], sync ? QOV_ADD_SYNC : 0);
  }
  if (argc == 5 && std::strcmp(argv[1], "extract") == 0) return Extract(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: libqov_faulty add ARCHIVE FILE NAME [sync] | extract ARCHIVE NAME OUT\n");
  return 2;
}
