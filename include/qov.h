/* qov.h: read and write QOV archives.
 *
 * A QOV archive is a Directory of 150 slots of 22 bytes (3300 bytes), then the members' bytes.
 * This library reads archives exactly as deqov does (the same members, in the same order, with
 * the same bytes), tells what is damaged in them, and adds members as safely as deqov does.
 *
 * Every function returns 0 or a negative QOV_E... status; qov_strerror() describes one. A handle
 * belongs to one thread at a time; different handles may be used from different threads at
 * once. Nothing is written to the console and the process is never ended. See libqov(3).
 */
#ifndef QOV_H
#define QOV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QOV_PUBLIC __attribute__((visibility("default")))
#else
#define QOV_PUBLIC
#endif

/* The version of this header: a program can test QOV_VERSION_NUMBER >= 2001000 for 2.1.0. */
#define QOV_VERSION_MAJOR 2
#define QOV_VERSION_MINOR 1
#define QOV_VERSION_PATCH 0
#define QOV_VERSION_NUMBER \
  (QOV_VERSION_MAJOR * 1000000 + QOV_VERSION_MINOR * 1000 + QOV_VERSION_PATCH)

/* The format. */
#define QOV_SLOT_SIZE 22            /* bytes of one Directory slot */
#define QOV_SLOT_NAME_SIZE 14       /* bytes of a slot's stored name */
#define QOV_NAME_SIZE 12            /* of which readers see the first 12 */
#define QOV_SLOT_COUNT 150          /* slots in every Directory deqov writes */
#define QOV_DIRECTORY_SIZE 3300     /* QOV_SLOT_COUNT * QOV_SLOT_SIZE */
#define QOV_COUNT_LIMIT 2147483647u /* a member and the whole archive stay at or below this */
#define QOV_UTF8_NAME_SIZE 64       /* room for a name in UTF-8 with its NUL */

/* Status codes. */
enum {
  QOV_OK = 0,
  QOV_EINVAL = -1,       /* an argument is NULL or out of range, or the flags are unknown */
  QOV_ENOMEM = -2,       /* out of memory */
  QOV_ESYS = -3,         /* a system call failed; qov_errno() tells which error */
  QOV_ENOENT = -4,       /* no such file or folder */
  QOV_EACCES = -5,       /* permission denied, or a read-only file system */
  QOV_EEXIST = -6,       /* the file exists already */
  QOV_ENOSPC = -7,       /* no room left on the device, or the file size limit reached */
  QOV_EISDIR = -8,       /* a folder where a file was expected */
  QOV_ERDONLY = -9,      /* the handle was opened for reading only */
  QOV_EFULL = -10,       /* the Directory has no free slot for another member */
  QOV_ETOOBIG = -11,     /* the member or the archive would pass QOV_COUNT_LIMIT bytes */
  QOV_ECOUNT = -12,      /* a count in the Directory is 2^31 or more, which deqov refuses */
  QOV_ENOTFOUND = -13,   /* no member of that name */
  QOV_ERANGE = -14,      /* no such entry or slot */
  QOV_ENAME = -15,       /* a name that cannot be stored */
  QOV_ECODEPAGE = -16,   /* a code page that iconv does not know */
  QOV_ECANCELED = -17,   /* the progress function cancelled the operation */
  QOV_ENOTARCHIVE = -18, /* the file is not a QOV archive (see qov_identify) */
  QOV_ETRUNCATED = -19   /* the archive's file is shorter now than when its Directory was read */
};

typedef struct qov_archive qov_archive;

/* Flags of qov_open(), qov_open_fd() and qov_open_callbacks(). */
#define QOV_READ 0x0u   /* read only */
#define QOV_UPDATE 0x1u /* read and add members */
#define QOV_CREATE 0x2u /* with QOV_UPDATE, by path: a missing archive is made by the first add */

/* Opens the archive at `path`. With QOV_UPDATE | QOV_CREATE a missing archive is not made yet:
 * the handle has no entries, and the first qov_add_*() makes the archive with its first member,
 * so that it appears whole or not at all. On failure *archive is NULL, and for a failed system
 * call errno is left as that call set it. */
QOV_PUBLIC int qov_open(qov_archive** archive, const char* path, unsigned flags);

/* Opens the archive that `fd` has open (for reading, and for writing with QOV_UPDATE, then not
 * with O_APPEND). The handle works on a duplicate of `fd`; the caller still owns and closes
 * `fd`. */
QOV_PUBLIC int qov_open_fd(qov_archive** archive, int fd, unsigned flags);

/* Reads up to `count` bytes at `offset` of an archive into `buffer` and sets *got to how many
 * it read, fewer than `count` only at the archive's end. Gives 0, or on failure an errno value
 * (such as EIO): the library's call then fails as it would for a system call failing with it,
 * and qov_errno() gives the value. */
typedef int (*qov_read_at_fn)(void* context, uint64_t offset, void* buffer, size_t count,
                              size_t* got);

/* Opens for reading an archive of `length` bytes that `read_at` reads, asked with `context`,
 * for archives that are no file: a buffer, a network range or a browser's File. `flags` is
 * QOV_READ. The handle reads only through `read_at`, never past `length`, and takes no lock;
 * the caller keeps `context` valid until qov_close(). */
QOV_PUBLIC int qov_open_callbacks(qov_archive** archive, qov_read_at_fn read_at, uint64_t length,
                                  void* context, unsigned flags);

/* Closes the handle and frees it; NULL is allowed. Gives the status of closing the file. */
QOV_PUBLIC int qov_close(qov_archive* archive);

/* The errno of the last failed system call (or read_at) on this handle, 0 when none failed. */
QOV_PUBLIC int qov_errno(const qov_archive* archive);

/* Where the last add or qov_add_begin() on this handle failed, so that a caller
 * can tell a file it cannot add from an archive it cannot write: QOV_SIDE_SOURCE when opening,
 * measuring or reading what was to be added failed, QOV_SIDE_ARCHIVE when a system call on the
 * archive, its temporary file or its folder did (making, locking, writing, syncing, naming),
 * and 0 when the add succeeded or failed for another reason (a name, a limit, a cancel). */
#define QOV_SIDE_SOURCE 1
#define QOV_SIDE_ARCHIVE 2
QOV_PUBLIC int qov_failed_side(const qov_archive* archive);

/* A short English text for a status code; never NULL. */
QOV_PUBLIC const char* qov_strerror(int status);

/* The version of the library, "MAJOR.MINOR.PATCH", the one of the header below unless the program
 * runs on another build of libqov.so.0 than the one it was compiled against. */
QOV_PUBLIC const char* qov_version(void);

/* The code page of the stored names: "CP866" (the default; NULL selects it again) or any name
 * that glibc's iconv knows, such as "CP437" or "CP850". Names are given and returned in
 * UTF-8. */
QOV_PUBLIC int qov_set_codepage(qov_archive* archive, const char* codepage);

/* A guess at the code page of the stored names, from their bytes alone. */
typedef struct qov_codepage_guess {
  const char* codepage; /* "CP866", "CP437", "CP850", "CP852", "CP1251", "KOI8-R" or "CP1252" */
  unsigned confidence;  /* 0 to 100: how much better the names read in it than in any of those
                           that read them otherwise; 100 when no name has a byte of 128 or more */
  unsigned names;       /* the names that have such bytes, the evidence */
  unsigned char reserved[16];
} qov_codepage_guess;

/* Guesses the code page of the members' names: letters of one script, capitals as in DOS
 * names, no box drawing or symbols. CP866 when the names are ASCII alone or nothing reads them
 * better. The handle's code page stays as it is; qov_set_codepage(archive, guess->codepage)
 * takes the guess. */
QOV_PUBLIC int qov_guess_codepage(qov_archive* archive, qov_codepage_guess* guess);

/* A function the handle asks as an add or qov_extract_fd() goes on: `done` of `total` bytes are
 * through (`total` is 0 for an add from a source that is not a regular file, whose size is
 * known only at its end). An add asks it once it holds the lock, before anything is written;
 * after each block; and when a signal interrupts its wait for the lock or for the source's
 * bytes. qov_extract_fd() asks after each block. A nonzero return cancels: the call gives
 * QOV_ECANCELED, and an add is undone as any failed add is. */
typedef int (*qov_progress_fn)(void* context, uint64_t done, uint64_t total);

/* Sets the progress function of the handle and the `context` it is given; NULL for none. */
QOV_PUBLIC int qov_set_progress(qov_archive* archive, qov_progress_fn progress, void* context);

/* Reads the Directory again, for instance after another process added a member or made the
 * archive that a QOV_CREATE handle did not find. */
QOV_PUBLIC int qov_reload(qov_archive* archive);

typedef struct qov_info {
  uint64_t length;        /* bytes of the archive file when its Directory was read */
  uint32_t directory_end; /* slot 0's DataOffset as stored: the bound of every walk */
  unsigned entries;       /* members, as qov_entry_count() gives them */
  int free_slot;          /* the slot the next add uses; -1 when the archive is full */
  int exists;             /* 0 for a QOV_CREATE handle whose archive is not made yet */
  unsigned char reserved[32];
} qov_info;

QOV_PUBLIC int qov_get_info(qov_archive* archive, qov_info* info);

/* Flags of an entry. */
#define QOV_ENTRY_PAST_END 0x01u     /* its range runs past the end of the archive */
#define QOV_ENTRY_OVERLAP 0x02u      /* its range shares bytes with another member's range */
#define QOV_ENTRY_IN_DIRECTORY 0x04u /* its range starts inside the Directory */
#define QOV_ENTRY_UNSAFE_NAME                                 \
  0x08u /* the name would leave the folder: absolute, a drive \
           letter or a ".." part */
#define QOV_ENTRY_BAD_NAME                                           \
  0x10u /* no file should have the name: empty, a control character, \
           "*" or "?" */
#define QOV_ENTRY_DUPLICATE                                                                 \
  0x20u                            /* an earlier member has the same name (a to z in either \
                                      case); extracting all, the later one wins */
#define QOV_ENTRY_HUGE_COUNT 0x40u /* DataOffset or DataSize is 2^31 or more */
#define QOV_ENTRY_NAME_LOSSY                                 \
  0x80u /* a name byte has no character in the code page; it \
           shows as U+FFFD in `name` */
#define QOV_ENTRY_FOLDER_NAME                                       \
  0x100u /* the name ends with a separator or its last part is ".": \
            it names a folder, and no file can be extracted under it */
#define QOV_ENTRY_INTERRUPTED                                            \
  0x200u /* empty, with bytes behind it that no member claims: an add of \
            it was cut short */
/* The three name flags are judged on the name's characters in the handle's code page, so that
 * they say what extracting the member under its UTF-8 name would do. In CP866 they are what
 * deqov finds in the stored bytes: it refuses to extract a name with QOV_ENTRY_UNSAFE_NAME. */

typedef struct qov_entry {
  unsigned slot;                            /* its slot in the Directory */
  unsigned flags;                           /* QOV_ENTRY_... */
  uint32_t data_offset;                     /* DataOffset as stored */
  uint32_t data_size;                       /* DataSize as stored: the member's length */
  uint32_t held;                            /* bytes of that range the archive really holds */
  unsigned char stored_name[QOV_NAME_SIZE]; /* slot bytes 0 to 11, NUL bytes included */
  size_t name_length;                       /* bytes of stored_name before its first NUL */
  char name[QOV_UTF8_NAME_SIZE];            /* those bytes in UTF-8, NUL-terminated */
  unsigned char slot_bytes[QOV_SLOT_SIZE];  /* the whole slot as read */
  unsigned char reserved[32];
} qov_entry;

/* The members, in Directory order, as deqov lists and extracts them: from slot 0 on, up to the
 * first free or incomplete slot, and not beyond slot 0's DataOffset. Member i is in slot i.
 * QOV_ECOUNT when slot 0's DataOffset is 2^31 or more (deqov lists nothing then). */
QOV_PUBLIC int qov_entry_count(qov_archive* archive, unsigned* count);
QOV_PUBLIC int qov_get_entry(qov_archive* archive, unsigned index, qov_entry* entry);

/* Any slot that the archive holds whole, a member or not, with its flags as a member. */
QOV_PUBLIC int qov_get_slot(qov_archive* archive, unsigned slot, qov_entry* entry);

/* Flags of names given to the library. */
#define QOV_NAME_RAW 0x100u /* the name's bytes are stored bytes, not UTF-8 to convert */

/* Finds the member named `name`: the first whose name (before its first NUL) equals it, or,
 * with QOV_FIND_PREFIX, deqov -e's rule: the first whose 12 stored bytes begin with it.
 * QOV_ENOTFOUND when none does. */
#define QOV_FIND_PREFIX 0x1u
QOV_PUBLIC int qov_find(qov_archive* archive, const char* name, unsigned flags, qov_entry* entry);

/* Why a name cannot be extracted as a file below a folder, one bit each; qov_name_flags() tells
 * them. The first three make a name QOV_ENTRY_UNSAFE_NAME, the next three QOV_ENTRY_BAD_NAME,
 * the last QOV_ENTRY_FOLDER_NAME. */
#define QOV_FLAW_ABSOLUTE 0x02u /* it begins with "\\" or "/" */
#define QOV_FLAW_DRIVE 0x04u    /* it begins with a drive letter: a to z in either case, then ":" */
#define QOV_FLAW_PARENT 0x08u   /* a part of it is ".." */
#define QOV_FLAW_EMPTY 0x01u    /* it has no character */
#define QOV_FLAW_CONTROL 0x10u  /* a control character (U+0000 to U+001F, U+0080 to U+009F) */
#define QOV_FLAW_WILDCARD 0x20u /* a "*" or a "?" */
#define QOV_FLAW_FOLDER 0x40u   /* it ends with a separator, or its last part is "." */

/* Judges `name` (UTF-8, or stored bytes with QOV_NAME_RAW) as the name of a member: its first 12
 * stored bytes, read in the handle's code page. *entry_flags gets the QOV_ENTRY_UNSAFE_NAME,
 * QOV_ENTRY_BAD_NAME and QOV_ENTRY_FOLDER_NAME that a member of that name has, *flaws (when not
 * NULL) the QOV_FLAW_... bits behind them. UTF-8 that is not valid has QOV_FLAW_CONTROL;
 * QOV_ENAME when the code page has no bytes for a character of the name. */
QOV_PUBLIC int qov_name_flags(qov_archive* archive, const char* name, unsigned flags,
                              unsigned* entry_flags, unsigned* flaws);

/* Reads up to `length` bytes of the member in `slot`, from `offset` within the member, into
 * `buffer`; *got tells how many (0 at or past its end). Bytes of the member that the archive
 * did not hold when its Directory was read read as zero, as deqov restores them; a read that
 * meets the file's end before the length it had then gives QOV_ETRUNCATED, for the file was cut
 * short meanwhile. No file position is used. */
QOV_PUBLIC int qov_read(qov_archive* archive, unsigned slot, uint64_t offset, void* buffer,
                        size_t length, size_t* got);

/* Writes the whole member in `slot` to `fd` at its position; a regular file gets the bytes
 * the archive does not hold as a hole. QOV_ETRUNCATED as for qov_read(). */
QOV_PUBLIC int qov_extract_fd(qov_archive* archive, unsigned slot, int fd);

/* Kinds of problem. */
enum {
  QOV_PROBLEM_NOT_ARCHIVE = 1, /* slot 0 is used, and its DataOffset is not 3300 */
  QOV_PROBLEM_DIRECTORY_CUT,   /* the file ends inside the Directory, at `slot` */
  QOV_PROBLEM_MEMBER_CUT,      /* the member's range runs past the end of the file */
  QOV_PROBLEM_OVERLAP,         /* the member's range shares bytes with that of `other` */
  QOV_PROBLEM_IN_DIRECTORY,    /* the member's range starts inside the Directory */
  QOV_PROBLEM_HIDDEN_SLOT,     /* a used slot after the first free one: no reader sees it */
  QOV_PROBLEM_UNSAFE_NAME,     /* the name would leave the folder */
  QOV_PROBLEM_BAD_NAME,        /* no DOS file could have the name */
  QOV_PROBLEM_DUPLICATE,       /* the same name as the earlier member `other` */
  QOV_PROBLEM_HUGE_COUNT,      /* DataOffset or DataSize is 2^31 or more */
  QOV_PROBLEM_FOLDER_NAME,     /* the name is that of a folder, not of a file */
  QOV_PROBLEM_INTERRUPTED_ADD  /* an empty member with bytes behind it that no member claims:
                                  an add was interrupted */
};

typedef struct qov_problem {
  int kind;  /* QOV_PROBLEM_... */
  int slot;  /* the slot it concerns */
  int other; /* the other slot of an overlap or a duplicate, else -1 */
} qov_problem;

/* Checks the whole archive. Fills at most `capacity` problems, in slot order, and sets *count
 * to the number found, which may be larger; 0 means the archive is sound. */
QOV_PUBLIC int qov_check(qov_archive* archive, qov_problem* problems, size_t capacity,
                         size_t* count);

/* Whether the handle's file is a QOV archive at all: QOV_OK, or QOV_ENOTARCHIVE when the file
 * is shorter than one slot, slot 0 is free, slot 0's DataOffset is below 3300 or beyond the
 * file, or more than one used slot holds a name that no writer makes (a byte below 32, or
 * bytes after the NUL padding). An empty file and a Directory of zero bytes are empty
 * archives; a QOV_CREATE handle whose archive is not made yet is QOV_OK. The format has no
 * signature, so any file opens: a program that reads what a user names asks this first. */
QOV_PUBLIC int qov_identify(qov_archive* archive);

/* A short English text for a kind of problem; never NULL. */
QOV_PUBLIC const char* qov_problem_text(int kind);

/* What a repair does with a slot of the damaged archive, one bit each; 0 for a member copied as
 * it is. */
#define QOV_REPAIR_CUT_SHORT 0x01u /* the archive holds less than its DataSize: that is kept */
#define QOV_REPAIR_HIDDEN 0x02u    /* a used slot after a free one, which no reader saw */
#define QOV_REPAIR_RENAMED 0x04u   /* stored under another name, which `name_flags` tells why */
#define QOV_REPAIR_MOVED                                        \
  0x08u /* its bytes started inside the Directory or overlapped \
           another member's: copied as they read */
#define QOV_REPAIR_INTERRUPTED                                                                  \
  0x10u                             /* an empty member that an interrupted add left, with bytes \
                                       behind it: left out unless QOV_REPAIR_KEEP_EMPTY */
#define QOV_REPAIR_UNREADABLE 0x20u /* DataOffset or DataSize is 2^31 or more: left out */
#define QOV_REPAIR_NO_ROOM                                         \
  0x40u /* left out: the new Directory is full, or its bytes would \
           take the archive past QOV_COUNT_LIMIT */
/* The changes of a member kept that lose something, bytes or its name; a member left out
 * (new_slot -1) is lost as a whole. */
#define QOV_REPAIR_LOSSES (QOV_REPAIR_CUT_SHORT | QOV_REPAIR_RENAMED)

/* Flags of qov_repair_plan(). */
#define QOV_REPAIR_KEEP_EMPTY 0x1u /* keep the empty members of interrupted adds */

typedef struct qov_repair_item {
  unsigned slot;        /* its slot in the damaged archive */
  unsigned changes;     /* QOV_REPAIR_... */
  int new_slot;         /* its slot in the repaired archive; -1 when left out */
  uint32_t data_offset; /* there: its DataOffset */
  uint32_t data_size;   /* there: its DataSize, the bytes kept */
  uint32_t old_size;    /* its DataSize in the damaged archive */
  unsigned char slot_name[QOV_SLOT_NAME_SIZE]; /* there: the 14 bytes of its name */
  char name[QOV_UTF8_NAME_SIZE];               /* those bytes in UTF-8 */
  unsigned name_flags; /* of a renamed member, why: QOV_ENTRY_UNSAFE_NAME, _BAD_NAME,
                          _FOLDER_NAME or _DUPLICATE */
  int other;           /* of a duplicate, the earlier slot whose name it had; else -1 */
  unsigned char reserved[32];
} qov_repair_item;

/* Plans a sound archive, laid out as deqov lays one out, from the members of this one that can
 * be read, in Directory order: the members a reader finds, and after a free slot those that no
 * reader sees. Every member is copied with the bytes it reads as, those the archive holds; names
 * that cannot be extracted, or that an earlier member has, get another. Fills at most `capacity`
 * items, one per slot looked at, and sets *count to the number there are, which may be larger. */
QOV_PUBLIC int qov_repair_plan(qov_archive* archive, unsigned flags, qov_repair_item* items,
                               size_t capacity, size_t* count);

/* Where qov_repair_write() puts the repaired archive's bytes, in order: 0 to go on, anything
 * else to stop, which gives QOV_ECANCELED. */
typedef int (*qov_write_fn)(void* context, const void* bytes, size_t count);

/* Writes the archive of a whole plan that qov_repair_plan() made of this handle: the Directory,
 * then the bytes of each member kept. QOV_EINVAL for items that are not such a plan. */
QOV_PUBLIC int qov_repair_write(qov_archive* archive, const qov_repair_item* items, size_t count,
                                qov_write_fn write, void* context);

/* Flags of the adds. */
#define QOV_ADD_UPPERCASE                                                \
  0x1u /* letters a to z are stored upper-cased, as deqov stores         \
          them, and in CP866 the Cyrillic letters too (а to я, ё, є, \
          ї, ў), as a DOS machine with that code page shows them */
#define QOV_ADD_ANY_NAME                                         \
  0x2u /* store even a name that would leave the folder, that no \
          DOS file could have, or that names a folder */
#define QOV_ADD_SYNC                                              \
  0x4u /* the add succeeds only once the archive is on the device \
          (fsync), and a new archive's name in its folder too */

/* Adds the bytes that `fd` delivers as a new member named `name` (at most 14 stored bytes).
 * A regular file is measured first; anything else is read to its end. The archive is locked
 * against other adds meanwhile; a failed add leaves it as it was. Nothing is synced to the
 * device without QOV_ADD_SYNC, so that only with it does an add outlast a power loss. On success
 * *added (when not NULL) is the new member's entry. */
QOV_PUBLIC int qov_add_fd(qov_archive* archive, int fd, const char* name, unsigned flags,
                          qov_entry* added);

/* Adds the file at `path` in the same way. */
QOV_PUBLIC int qov_add_path(qov_archive* archive, const char* path, const char* name,
                            unsigned flags, qov_entry* added);

/* A regular file as its caller measured it (fstat(2)) once it had it open. */
typedef struct qov_source {
  uint64_t size;   /* its bytes from the descriptor's position: st_size for one just opened */
  uint64_t device; /* st_dev */
  uint64_t inode;  /* st_ino */
} qov_source;

/* Adds, as qov_add_fd() does, the regular file open at `fd` that the caller has just measured,
 * for instance to check that it is the file it meant to add: the library takes `source` as it
 * is instead of measuring the file again, and reads at most source->size bytes from the
 * descriptor's position. QOV_EINVAL when `source` is NULL. */
QOV_PUBLIC int qov_add_measured(qov_archive* archive, int fd, const qov_source* source,
                                const char* name, unsigned flags, qov_entry* added);

/* A run of adds: from qov_add_begin() to qov_add_end() the archive stays locked, and each add
 * of the run neither takes the lock nor reads the Directory again, since no other add can come
 * between them. qov_add_begin() waits for the lock as an add does (the progress function is
 * asked, with 0 of 0, when a signal interrupts the wait). On a handle whose archive is still to
 * be made, the run makes it where nobody sees it, and qov_add_end() (or qov_close()) gives it
 * its name with the members added, or fails and leaves no archive; an add with QOV_ADD_SYNC
 * gives it its name first, and the run keeps it locked from then on. QOV_EINVAL for a run
 * begun twice, or ended without one. */
QOV_PUBLIC int qov_add_begin(qov_archive* archive);
QOV_PUBLIC int qov_add_end(qov_archive* archive);

/* Makes an empty archive at `path`, 3300 zero bytes, appearing whole or not at all;
 * QOV_EEXIST when a file of that name exists. */
QOV_PUBLIC int qov_create(const char* path);

#ifdef __cplusplus
}
#endif

#endif /* QOV_H */
