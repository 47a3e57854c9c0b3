// killed_at_write OFFSET PROGRAM [ARGUMENT]...: runs PROGRAM, which the kernel kills outright
// (as kill -9 would, with no handler run) when it calls pwrite(2) for a write at OFFSET: a kill
// at a chosen point of an add.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  const uint64_t offset = std::strtoull(argv[1], nullptr, 10);
  const auto low = static_cast<uint32_t>(offset);
  const auto high = static_cast<uint32_t>(offset >> 32);
  constexpr uint32_t ArgLow = offsetof(seccomp_data, args[3]);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pwrite64, 0, 4),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  };
  sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("killed_at_write: seccomp");
    return 126;
  }
  execv(argv[2], argv + 2);
  std::perror("killed_at_write: exec");
  return 127;
}
