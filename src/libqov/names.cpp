// Names between the code page of the archive and the UTF-8 of the caller.
#include <algorithm>
#include <cstring>

#include "format/cp866.h"
#include "format/member_name.h"
#include "libqov/handle.h"

namespace qov_library {

namespace {

// UTF-8 to CP866, refusing what CP866 has no byte for.
bool Utf8ToCp866Strict(const char* utf8, uint8_t* out, size_t capacity, size_t& length) {
  // Gives false for malformed UTF-8, a character with no CP866 byte, or a full `out`; `length`
  // then counts only what was converted before the stop.
  const auto* in = reinterpret_cast<const uint8_t*>(utf8);
  const size_t count = std::strlen(utf8);
  length = 0;
  for (size_t i = 0; i < count;) {
    char32_t code = 0;
    const size_t used = DecodeUtf8(in + i, count - i, code);
    if (used == 0) return false;
    const uint8_t byte = Cp866FromCodePoint(code);
    // Cp866FromCodePoint gives Cp866Unknown for what it cannot map, but that byte is also the
    // right answer for the character of the same value, so only the pair of byte and code tells a
    // failure.
    if (byte == Cp866Unknown && code != Cp866Unknown) return false;
    if (length == capacity) return false;
    out[length++] = byte;
    i += used;
  }
  return true;
}

}  // namespace

// Neither branch adds a NUL to `out`, so callers must go by `length`. A code page without fromUtf8
// means the built-in CP866 table.
bool StoredNameOf(qov_archive* archive, const char* name, unsigned flags, uint8_t* out,
                  size_t capacity, size_t& length) {
  if ((flags & QOV_NAME_RAW) != 0) {
    length = std::strlen(name);
    if (length > capacity) return false;
    std::memcpy(out, name, length);
    return true;
  }
  if (archive->codePage.fromUtf8 == nullptr) {
    return Utf8ToCp866Strict(name, out, capacity, length);
  }
  return qov_system::Utf8ToBytes(archive->codePage, name, out, capacity, length);
}

// `out` is not bounded here: the caller must leave room for the widest UTF-8 form of each byte and
// for the closing NUL. `lossy` is set once any byte had no character.
void NameToUtf8(qov_archive* archive, const uint8_t* bytes, size_t length, char* out, bool& lossy) {
  lossy = false;
  size_t written = 0;
  for (size_t i = 0; i < length; ++i) {
    if (archive->codePage.toUtf8 == nullptr) {
      written += Cp866ToUtf8(bytes[i], reinterpret_cast<uint8_t*>(out + written));
      continue;
    }
    const size_t put = qov_system::ByteToUtf8(archive->codePage, bytes[i], out + written);
    if (put == 0) {
      std::memcpy(out + written, "\xEF\xBF\xBD", 3);  // U+FFFD
      written += 3;
      lossy = true;
    }
    written += put;
  }
  out[written] = '\0';
}

unsigned EntryFlagsOf(unsigned flaws) {
  unsigned flags = 0;
  if (flaws & LeavesFolder) flags |= QOV_ENTRY_UNSAFE_NAME;
  if (flaws & NoDosName) flags |= QOV_ENTRY_BAD_NAME;
  if (flaws & FolderName) flags |= QOV_ENTRY_FOLDER_NAME;
  return flags;
}

unsigned FlawsOfUtf8Name(const char* utf8) {
  return TextNameFlawsOf(reinterpret_cast<const uint8_t*>(utf8), std::strlen(utf8));
}

// Judges the name as a reader sees it: bytes after the first NUL, or past MemberNameLength, do not
// count.
unsigned StoredNameFlaws(qov_archive* archive, const uint8_t* bytes, size_t length) {
  char utf8[QOV_UTF8_NAME_SIZE];
  bool lossy = false;
  NameToUtf8(archive, bytes, LengthBeforeNul(bytes, std::min<size_t>(length, MemberNameLength)),
             utf8, lossy);
  return FlawsOfUtf8Name(utf8);
}

}  // namespace qov_library

using namespace qov_library;

// qov_name_flags hands the internal flaw bits to the caller unconverted, so the two sets must keep
// equal values.
static_assert(QOV_FLAW_EMPTY == EmptyName && QOV_FLAW_ABSOLUTE == AbsoluteName &&
              QOV_FLAW_DRIVE == DriveName && QOV_FLAW_PARENT == ParentPart &&
              QOV_FLAW_CONTROL == ControlByte && QOV_FLAW_WILDCARD == WildcardByte &&
              QOV_FLAW_FOLDER == FolderName);

extern "C" {

// `flaws` may be null, `entryFlags` may not. Both are written only on success.
int qov_name_flags(qov_archive* archive, const char* name, unsigned flags, unsigned* entryFlags,
                   unsigned* flaws) {
  if (archive == nullptr || name == nullptr || entryFlags == nullptr ||
      (flags & ~QOV_NAME_RAW) != 0) {
    return QOV_EINVAL;
  }
  unsigned found = 0;
  // Conversion would refuse malformed text with QOV_ENAME; answering here lets the caller learn
  // the flaw instead. Raw names skip this, as their bytes need not be UTF-8.
  if ((flags & QOV_NAME_RAW) == 0 && (FlawsOfUtf8Name(name) & ControlByte) != 0) {
    // Not valid UTF-8, or a control character even before any conversion.
    found = FlawsOfUtf8Name(name);
  } else {
    uint8_t bytes[1024];
    size_t length = 0;
    if (!StoredNameOf(archive, name, flags, bytes, sizeof bytes, length)) return QOV_ENAME;
    // The stored bytes are judged, not the text given, so a name longer than MemberNameLength is
    // judged as cut.
    found = StoredNameFlaws(archive, bytes, length);
  }
  *entryFlags = EntryFlagsOf(found);
  if (flaws != nullptr) *flaws = found;
  return QOV_OK;
}

}  // extern "C"
