#pragma once
// Runs a program with some system calls failing with a chosen errno, through a seccomp filter,
// as on a kernel or a file system that refuses them.

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

// Execs argv[1] with argv[1..] with each call of `numbers` failing with `error`; returns only when
// that cannot be done, with the exit status to give.
inline int RunWithFailingCalls(char** argv, std::initializer_list<long> numbers, int error) {
  if (argv[1] == nullptr) return 127;
  std::vector<sock_filter> filter = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const long number : numbers) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
  }
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
    std::perror("seccomp");
    return 126;
  }
  execv(argv[1], argv + 1);
  std::perror("exec");
  return 127;
}
