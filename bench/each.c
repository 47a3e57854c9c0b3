/* Runs PROGRAM ARG... once for each FILE, one after the other, each with FILE as its last
   argument: the loop of the add row, with less of its own cost than a shell's. Stops at the
   first run that fails. Usage: each PROGRAM ARG... ::: FILE... */
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  int split = 1;
  while (split < argc && strcmp(argv[split], ":::") != 0) ++split;
  if (split == 1 || split == argc) return 2;
  char* args[64];
  int count = split - 1;
  if (count + 2 > 64) return 2;
  for (int i = 0; i < count; ++i) args[i] = argv[1 + i];
  args[count + 1] = NULL;
  for (int f = split + 1; f < argc; ++f) {
    args[count] = argv[f];
    pid_t child;
    int status;
    if (posix_spawnp(&child, args[0], NULL, NULL, args, environ) != 0) return 1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return 1;
    }
  }
  return 0;
}
