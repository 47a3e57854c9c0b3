/* qov-demo: lists, checks and extracts a QOV archive with libqov.
 *
 *   cc qov-demo.c $(pkg-config --cflags --libs qov) -o qov-demo
 *   ./qov-demo ARCHIVE       lists the members and the archive's problems
 *   ./qov-demo -x ARCHIVE    also extracts them into the current folder
 *
 * The exit status is 0 for a sound archive, 1 for a damaged one or a failure. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <qov.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int fail(qov_archive* archive, const char* what, int status) {
  fprintf(stderr, "qov-demo: %s: %s\n", what, qov_strerror(status));
  qov_close(archive);
  return 1;
}

/* Writes the member to a file of its name, when that is a plain name in this folder. */
static int extract(qov_archive* archive, const qov_entry* entry) {
  int fd, status;
  if ((entry->flags & (QOV_ENTRY_UNSAFE_NAME | QOV_ENTRY_BAD_NAME)) != 0 ||
      strchr(entry->name, '/') != NULL || strchr(entry->name, '\\') != NULL) {
    fprintf(stderr, "qov-demo: %s: not extracted\n", entry->name);
    return QOV_OK;
  }
  fd = open(entry->name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return QOV_ESYS;
  status = qov_extract_fd(archive, entry->slot, fd);
  if (close(fd) != 0 && status == QOV_OK) status = QOV_ESYS;
  return status;
}

int main(int argc, char** argv) {
  qov_archive* archive = NULL;
  qov_entry entry;
  qov_problem problems[16];
  size_t found = 0, i;
  unsigned count = 0, index;
  int extracting = argc == 3 && strcmp(argv[1], "-x") == 0;
  const char* path = argv[argc - 1];
  int status;

  if (argc != 2 && !extracting) {
    fprintf(stderr, "usage: qov-demo [-x] ARCHIVE\n");
    return 1;
  }
  status = qov_open(&archive, path, QOV_READ);
  if (status < 0) return fail(NULL, path, status);

  status = qov_entry_count(archive, &count);
  if (status < 0) return fail(archive, path, status);
  for (index = 0; index < count; index++) {
    status = qov_get_entry(archive, index, &entry);
    if (status < 0) return fail(archive, path, status);
    printf("%3u %10lu  %s\n", entry.slot, (unsigned long)entry.data_size, entry.name);
    if (extracting) {
      status = extract(archive, &entry);
      if (status < 0) return fail(archive, entry.name, status);
    }
  }

  status = qov_check(archive, problems, sizeof problems / sizeof problems[0], &found);
  if (status < 0) return fail(archive, path, status);
  for (i = 0; i < found && i < sizeof problems / sizeof problems[0]; i++) {
    printf("slot %d: %s\n", problems[i].slot, qov_problem_text(problems[i].kind));
  }
  printf("%u members, %lu problems\n", count, (unsigned long)found);

  status = qov_close(archive);
  if (status < 0) return fail(NULL, path, status);
  return found == 0 ? 0 : 1;
}
