/* The bench's reference for qov mount: a plain pass-through FUSE file system on libfuse3 that
 * shows one file as /FILE and reads it with pread, with libfuse's and the kernel's default
 * settings.
 *
 *   fuse_passthrough FILE MOUNTPOINT [keep]
 *
 * "keep" keeps the kernel's cache of the file from one open to the next, as qov mount does.
 * It mounts, goes into the background and serves until unmounted with fusermount3 -u. */
#define FUSE_USE_VERSION 314
#include <errno.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int source = -1;
static off_t size;
static int keep;

static void describe(fuse_ino_t ino, struct stat* st) {
  memset(st, 0, sizeof *st);
  st->st_ino = ino;
  if (ino == FUSE_ROOT_ID) {
    st->st_mode = S_IFDIR | 0555;
    st->st_nlink = 2;
  } else {
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = size;
  }
}

static void do_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  struct fuse_entry_param entry;
  if (parent != FUSE_ROOT_ID || strcmp(name, "FILE") != 0) {
    fuse_reply_err(req, ENOENT);
    return;
  }
  memset(&entry, 0, sizeof entry);
  entry.ino = 2;
  entry.attr_timeout = 1.0;
  entry.entry_timeout = 1.0;
  describe(2, &entry.attr);
  fuse_reply_entry(req, &entry);
}

static void do_getattr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
  struct stat st;
  (void)fi;
  describe(ino, &st);
  fuse_reply_attr(req, &st, 1.0);
}

static void do_open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
  (void)ino;
  fi->keep_cache = keep;
  fuse_reply_open(req, fi);
}

static void do_read(fuse_req_t req, fuse_ino_t ino, size_t count, off_t offset,
                    struct fuse_file_info* fi) {
  static __thread char* buffer;
  static __thread size_t capacity;
  ssize_t got;
  (void)ino;
  (void)fi;
  if (capacity < count) {
    free(buffer);
    buffer = malloc(count);
    capacity = buffer != NULL ? count : 0;
    if (buffer == NULL) {
      fuse_reply_err(req, ENOMEM);
      return;
    }
  }
  got = pread(source, buffer, count, offset);
  if (got < 0) {
    fuse_reply_err(req, errno);
  } else {
    fuse_reply_buf(req, buffer, (size_t)got);
  }
}

static const struct fuse_lowlevel_ops operations = {
    .lookup = do_lookup, .getattr = do_getattr, .open = do_open, .read = do_read};

int main(int argc, char** argv) {
  struct fuse_args args = FUSE_ARGS_INIT(0, NULL);
  struct fuse_session* session;
  struct fuse_loop_config* loop;
  int status;
  if (argc < 3) return 2;
  keep = argc > 3 && strcmp(argv[3], "keep") == 0;
  source = open(argv[1], O_RDONLY);
  if (source < 0) return 1;
  size = lseek(source, 0, SEEK_END);
  fuse_opt_add_arg(&args, argv[0]);
  fuse_opt_add_arg(&args, "-oro");
  session = fuse_session_new(&args, &operations, sizeof operations, NULL);
  if (session == NULL || fuse_session_mount(session, argv[2]) != 0) return 1;
  fuse_daemonize(0);
  loop = fuse_loop_cfg_create();
  status = fuse_session_loop_mt(session, loop);
  fuse_loop_cfg_destroy(loop);
  fuse_session_unmount(session);
  fuse_session_destroy(session);
  fuse_opt_free_args(&args);
  return status != 0;
}
