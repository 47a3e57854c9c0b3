// STAND-IN for libqov while the real library is not on this branch yet: just enough of qov.h,
// over plain pread and pwrite, for qov to be built and tried. It has none of the real add's
// safety (no temporary archive) and is built only when no libqov target exists.
// TODO(lead): delete this folder once libqov is merged.

#include <fcntl.h>
#include <iconv.h>
#include <qov.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The state behind a handle. Load() fills length, directoryEnd and entries from fd; a handle
// opened with QOV_CREATE on a missing file has fd -1 and exists false until qov_add_fd() creates
// the file.
struct qov_archive {
  int fd = -1;
  int error = 0;
  bool exists = true;
  unsigned flags = 0;
  std::string path, codepage = "CP866";
  uint64_t length = 0;
  // The data offset in slot 0: the directory is taken to end where the first member's bytes begin.
  uint32_t directoryEnd = 0;
  std::vector<qov_entry> entries;
};

namespace {

// Little-endian: the bytes 10 02 00 00 (hex) give 0x210, which is 528. The top byte is made
// unsigned before its shift, because a value of 0x80 or more would not fit an int.
uint32_t Le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Each byte is converted on its own, so one that the code page cannot map costs a single U+FFFD
// and the others still come through. The code page must be one that iconv_open() takes;
// qov_set_codepage() tries a new one before storing it.
std::string ToUtf8(const std::string& codepage, const unsigned char* bytes, size_t n, bool& lossy) {
  std::string out;
  iconv_t cd = iconv_open("UTF-8", codepage.c_str());
  for (size_t i = 0; i < n; ++i) {
    char in[1] = {static_cast<char>(bytes[i])}, buf[8];
    char* ip = in;
    char* op = buf;
    size_t il = 1, ol = sizeof buf;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      out += "\xEF\xBF\xBD";
      lossy = true;
    } else {
      out.append(buf, static_cast<size_t>(op - buf));
    }
  }
  iconv_close(cd);
  return out;
}

bool IsSep(unsigned char c) {
  return c == '\\' || c == '/';
}

// Decodes one raw slot: the name at byte 0, the data offset at 14 and the size at 18, both 32-bit.
// a->length and a->codepage must be current, since held, the past-end flag and the UTF-8 name
// depend on them. The flags that compare members, duplicate and overlap, are left to Load().
void FillEntry(qov_archive* a, unsigned slot, const unsigned char* s, qov_entry* e) {
  std::memset(e, 0, sizeof *e);
  e->slot = slot;
  std::memcpy(e->slot_bytes, s, QOV_SLOT_SIZE);
  std::memcpy(e->stored_name, s, QOV_NAME_SIZE);
  // A name that fills its whole field has no closing null, hence the bounded length.
  e->name_length = strnlen(reinterpret_cast<const char*>(s), QOV_NAME_SIZE);
  e->data_offset = Le32(s + 14);
  e->data_size = Le32(s + 18);
  // The OR has its top bit set when either number has.
  if ((e->data_offset | e->data_size) & 0x80000000u) e->flags |= QOV_ENTRY_HUGE_COUNT;
  // Added in 64 bits, because two 32-bit numbers could wrap round and seem to end inside the file.
  const uint64_t end = uint64_t{e->data_offset} + e->data_size;
  if (end > a->length) e->flags |= QOV_ENTRY_PAST_END;
  // The part of the member that the file really has: with a length of 1000, offset 900 and size
  // 300 give 100, and offset 1000 gives 0. Testing the offset first keeps the subtraction from
  // going below zero.
  e->held =
      e->data_offset >= a->length
          ? 0
          : static_cast<uint32_t>(std::min<uint64_t>(e->data_size, a->length - e->data_offset));
  if (e->data_size > 0 && e->data_offset < QOV_DIRECTORY_SIZE) e->flags |= QOV_ENTRY_IN_DIRECTORY;
  bool lossy = false;
  const std::string name = ToUtf8(a->codepage, s, e->name_length, lossy);
  if (lossy) e->flags |= QOV_ENTRY_NAME_LOSSY;
  std::snprintf(e->name, sizeof e->name, "%s", name.c_str());
  const unsigned char* n = s;
  const size_t len = e->name_length;
  bool bad = len == 0, unsafe = len > 0 && IsSep(n[0]);
  if (len >= 2 && n[1] == ':') unsafe = true;
  size_t start = 0;
  // The names are judged by their stored bytes, not by the UTF-8 text. The loop goes on to i ==
  // len so that the last part is closed as well: in "A\.." it starts at 2 and ends at 4, two dots,
  // and is unsafe.
  for (size_t i = 0; i <= len; ++i) {
    if (i < len && (n[i] < 32 || n[i] == '*' || n[i] == '?')) bad = true;
    if (i == len || IsSep(n[i])) {
      if (i - start == 2 && n[start] == '.' && n[start + 1] == '.') unsafe = true;
      start = i + 1;
    }
  }
  if (bad) e->flags |= QOV_ENTRY_BAD_NAME;
  if (unsafe) e->flags |= QOV_ENTRY_UNSAFE_NAME;
}

// Only a to z are folded, so "readme" equals "README", while letters outside ASCII must agree byte
// for byte.
bool SameName(const qov_entry& a, const qov_entry& b) {
  if (a.name_length != b.name_length) return false;
  for (size_t i = 0; i < a.name_length; ++i) {
    unsigned char x = a.stored_name[i], y = b.stored_name[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Reads the slots in order and stops at the first one that cannot be read in full or begins with
// two zero bytes, or at the directory's end. No slot is skipped, so an entry's index is also its
// slot number; qov_get_info(), qov_check() and qov_add_fd() rely on that.
int Load(qov_archive* a) {
  a->entries.clear();
  struct stat st;
  if (fstat(a->fd, &st) != 0) return a->error = errno, QOV_ESYS;
  a->length = static_cast<uint64_t>(st.st_size);
  unsigned char s[QOV_SLOT_SIZE];
  for (unsigned k = 0; k < QOV_SLOT_COUNT; ++k) {
    if (pread(a->fd, s, sizeof s, k * QOV_SLOT_SIZE) != QOV_SLOT_SIZE) break;
    if (s[0] == 0 && s[1] == 0) break;
    if (k == 0) {
      // Stored before the test, so that qov_entry_count() can still see the bad value after this
      // return.
      a->directoryEnd = Le32(s + 14);
      if (a->directoryEnd & 0x80000000u) return QOV_ECOUNT;
    }
    qov_entry e;
    FillEntry(a, k, s, &e);
    a->entries.push_back(e);
    // With a directoryEnd of three slots the loop ends after k = 2; what follows is member data.
    if ((k + 1) * QOV_SLOT_SIZE >= a->directoryEnd) break;
  }
  // Each pair is compared once. Only the later of two equal names is marked a duplicate, but an
  // overlap marks both members.
  for (size_t i = 0; i < a->entries.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      qov_entry &x = a->entries[i], &y = a->entries[j];
      if (SameName(x, y)) x.flags |= QOV_ENTRY_DUPLICATE;
      const uint64_t xs = x.data_offset, xe = xs + x.data_size, ys = y.data_offset,
                     ye = ys + y.data_size;
      // The ranges are half open, so 100 to 200 and 200 to 300 only touch; empty members overlap
      // nothing.
      if (x.data_size && y.data_size && xs < ye && ys < xe) {
        x.flags |= QOV_ENTRY_OVERLAP;
        y.flags |= QOV_ENTRY_OVERLAP;
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int qov_open(qov_archive** archive, const char* path, unsigned flags) {
  *archive = nullptr;
  auto* a = new qov_archive;
  a->flags = flags;
  a->path = path;
  a->fd = open(path, (flags & QOV_UPDATE ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (a->fd < 0) {
    if (errno == ENOENT && (flags & QOV_CREATE)) {
      a->exists = false;
      *archive = a;
      return 0;
    }
    // Kept aside because delete may change errno, which the caller can still read after a failure.
    const int e = errno;
    delete a;
    errno = e;
    return e == ENOENT ? QOV_ENOENT : e == EACCES ? QOV_EACCES : QOV_ESYS;
  }
  const int status = Load(a);
  // An archive with a bad count still opens, without entries; qov_entry_count() then reports
  // QOV_ECOUNT.
  if (status < 0 && status != QOV_ECOUNT) {
    qov_close(a);
    return status;
  }
  *archive = a;
  return 0;
}

int qov_open_fd(qov_archive** archive, int fd, unsigned flags) {
  *archive = nullptr;
  auto* a = new qov_archive;
  a->flags = flags;
  // The handle owns a duplicate, so qov_close() leaves the caller's descriptor open. The two share
  // a file position, which pread does not move.
  a->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  Load(a);
  *archive = a;
  return 0;
}

int qov_close(qov_archive* a) {
  if (a == nullptr) return 0;
  if (a->fd >= 0) close(a->fd);
  delete a;
  return 0;
}

int qov_errno(const qov_archive* a) {
  return a->error;
}

const char* qov_strerror(int status) {
  return status == 0 ? "success" : "libqov stand-in error";
}

const char* qov_version(void) {
  return "0.0.0-standin";
}

// The code page is tried first, so a refused one leaves the old in force; null means CP866. The
// entries hold names already converted, so an existing archive is loaded again.
int qov_set_codepage(qov_archive* a, const char* codepage) {
  iconv_t cd = iconv_open("UTF-8", codepage ? codepage : "CP866");
  if (cd == reinterpret_cast<iconv_t>(-1)) return QOV_ECODEPAGE;
  iconv_close(cd);
  a->codepage = codepage ? codepage : "CP866";
  return a->exists ? std::min(Load(a), 0) : 0;
}

int qov_reload(qov_archive* a) {
  return Load(a);
}

int qov_get_info(qov_archive* a, qov_info* info) {
  std::memset(info, 0, sizeof *info);
  info->length = a->length;
  info->directory_end = a->directoryEnd;
  info->entries = static_cast<unsigned>(a->entries.size());
  info->exists = a->exists;
  // Entries fill the slots from 0 without gaps, so their count is the number of the next free
  // slot.
  info->free_slot = a->entries.size() < QOV_SLOT_COUNT ? static_cast<int>(a->entries.size()) : -1;
  return 0;
}

int qov_entry_count(qov_archive* a, unsigned* count) {
  if (a->exists && a->directoryEnd & 0x80000000u) return QOV_ECOUNT;
  *count = static_cast<unsigned>(a->entries.size());
  return 0;
}

int qov_get_entry(qov_archive* a, unsigned index, qov_entry* entry) {
  if (index >= a->entries.size()) return QOV_ERANGE;
  *entry = a->entries[index];
  return 0;
}

// Reads the slot from the file again instead of taking it from entries, so it also reaches slots
// beyond those Load() kept. The duplicate and overlap flags are not set here.
int qov_get_slot(qov_archive* a, unsigned slot, qov_entry* entry) {
  unsigned char s[QOV_SLOT_SIZE];
  if (slot >= QOV_SLOT_COUNT || pread(a->fd, s, sizeof s, slot * QOV_SLOT_SIZE) != QOV_SLOT_SIZE) {
    return QOV_ERANGE;
  }
  FillEntry(a, slot, s, entry);
  return 0;
}

int qov_find(qov_archive*, const char*, unsigned, qov_entry*) {
  return QOV_ENOTFOUND;
}

// Reads by the size the slot states, with zeros for the bytes the file lacks. For size 300 and
// held 100, asking for 200 bytes at offset 50 gives 50 from the file, 150 zeros and got = 200. At
// or past the stated size, got is 0 and the call succeeds.
int qov_read(qov_archive* a, unsigned slot, uint64_t offset, void* buffer, size_t length,
             size_t* got) {
  qov_entry e;
  if (qov_get_slot(a, slot, &e) < 0) return QOV_ERANGE;
  *got = 0;
  if (offset >= e.data_size) return 0;
  length = static_cast<size_t>(std::min<uint64_t>(length, e.data_size - offset));
  // Cleared before the read, so whatever pread does not fill stays zero.
  std::memset(buffer, 0, length);
  if (offset < e.held) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, e.held - offset));
    if (pread(a->fd, buffer, want, static_cast<off_t>(e.data_offset + offset)) < 0) {
      return a->error = errno, QOV_ESYS;
    }
  }
  *got = length;
  return 0;
}

int qov_extract_fd(qov_archive*, unsigned, int) {
  return QOV_EINVAL;
}

int qov_check(qov_archive* a, qov_problem* problems, size_t capacity, size_t* count) {
  std::vector<qov_problem> found;
  unsigned char s[QOV_SLOT_SIZE];
  if (a->length < QOV_SLOT_SIZE) {
    // A first slot that begins with two zero bytes means an empty directory and is no problem;
    // otherwise the first member must start right after the directory.
    found.push_back({QOV_PROBLEM_DIRECTORY_CUT, 0, -1});
  } else if (pread(a->fd, s, sizeof s, 0) == QOV_SLOT_SIZE && !(s[0] == 0 && s[1] == 0) &&
             Le32(s + 14) != QOV_DIRECTORY_SIZE) {
    found.push_back({QOV_PROBLEM_NOT_ARCHIVE, 0, -1});
  }
  for (size_t i = 0; i < a->entries.size(); ++i) {
    const qov_entry& e = a->entries[i];
    const int slot = static_cast<int>(e.slot);
    if (e.flags & QOV_ENTRY_PAST_END) found.push_back({QOV_PROBLEM_MEMBER_CUT, slot, -1});
    if (e.flags & QOV_ENTRY_IN_DIRECTORY) found.push_back({QOV_PROBLEM_IN_DIRECTORY, slot, -1});
    if (e.flags & QOV_ENTRY_UNSAFE_NAME) found.push_back({QOV_PROBLEM_UNSAFE_NAME, slot, -1});
    if (e.flags & QOV_ENTRY_BAD_NAME) found.push_back({QOV_PROBLEM_BAD_NAME, slot, -1});
    // Names the earliest member with the same name and stops there, so each duplicate is listed
    // once.
    for (size_t j = 0; j < i; ++j) {
      if (e.flags & QOV_ENTRY_DUPLICATE && SameName(e, a->entries[j])) {
        found.push_back({QOV_PROBLEM_DUPLICATE, slot, static_cast<int>(j)});
        break;
      }
    }
  }
  *count = found.size();
  std::copy_n(found.begin(), std::min(capacity, found.size()), problems);
  return 0;
}

const char* qov_problem_text(int) {
  return "problem";
}

int qov_add_fd(qov_archive* a, int fd, const char* name, unsigned, qov_entry* added) {
  if (!(a->flags & QOV_UPDATE)) return QOV_ERDONLY;
  if (!a->exists) {
    // O_EXCL makes this fail if someone else has created the file since qov_open() found none.
    a->fd = open(a->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (a->fd < 0) return a->error = errno, QOV_ESYS;
    std::vector<char> zeros(QOV_DIRECTORY_SIZE);
    if (pwrite(a->fd, zeros.data(), zeros.size(), 0) != QOV_DIRECTORY_SIZE) return QOV_ESYS;
    a->exists = true;
  }
  // Locked before loading again, so that the free slot and the end of the file are worked out
  // after other lock holders have finished.
  flock(a->fd, LOCK_EX);
  Load(a);
  if (a->entries.size() >= QOV_SLOT_COUNT) return QOV_EFULL;
  iconv_t cd = iconv_open(a->codepage.c_str(), "UTF-8");
  char stored[64] = {};
  char* ip = const_cast<char*>(name);
  char* op = stored;
  // Only 14 bytes are offered for the name, so iconv fails on a longer one, such as 15 Latin
  // letters in CP866, and it is refused rather than cut. The zeros in stored pad a shorter one.
  size_t il = std::strlen(name), ol = 14;
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) return QOV_ENAME;
  // New data goes at the end of the file, but not inside the directory, even when the file is
  // shorter than one.
  const uint64_t offset = std::max<uint64_t>(a->length, QOV_DIRECTORY_SIZE);
  std::vector<char> buffer(1 << 16);
  uint64_t size = 0;
  for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;) {
    if (pwrite(a->fd, buffer.data(), static_cast<size_t>(got), static_cast<off_t>(offset + size)) !=
        got) {
      return a->error = errno, QOV_ESYS;
    }
    size += static_cast<uint64_t>(got);
  }
  // The slot is written only after the data, so a failed copy leaves the directory without the new
  // member.
  unsigned char slot[QOV_SLOT_SIZE] = {};
  std::memcpy(slot, stored, 14);
  for (int i = 0; i < 4; ++i) {
    // The lowest byte goes first, as Le32() reads it: 528 is stored as 10 02 00 00 (hex).
    slot[14 + i] = static_cast<unsigned char>(offset >> (8 * i));
    slot[18 + i] = static_cast<unsigned char>(size >> (8 * i));
  }
  const unsigned k = static_cast<unsigned>(a->entries.size());
  if (pwrite(a->fd, slot, sizeof slot, k * QOV_SLOT_SIZE) != QOV_SLOT_SIZE) return QOV_ESYS;
  // Brings length up to date before qov_get_slot() below; with the old one the new member would
  // seem to lie past the end.
  Load(a);
  flock(a->fd, LOCK_UN);
  if (added != nullptr) qov_get_slot(a, k, added);
  return 0;
}

int qov_add_path(qov_archive* a, const char* path, const char* name, unsigned flags,
                 qov_entry* added) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return a->error = errno, QOV_ESYS;
  // The member is read from the descriptor's current position, which is the start of a file just
  // opened.
  const int status = qov_add_fd(a, fd, name, flags, added);
  close(fd);
  return status;
}

int qov_create(const char*) {
  return QOV_EINVAL;
}

}  // extern "C"
