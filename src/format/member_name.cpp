/*
 * Judges, splits and compares names given as bytes with a length. The three flaw functions build
 * on each other: NameFlawsOf scans bytes and parts, FileNameFlawsOf adds the check of the name's
 * end, and TextNameFlawsOf adds a UTF-8 pass. The flaws are gathered as bits, so one scan reports
 * them all. KeptPartsOf drops what the flaw functions would only report.
 */
#include "format/member_name.h"

#include <array>

#include "format/cp866.h"

inline namespace qov_format {

namespace {

// A byte as NameFlawsOf sees it, looked up rather than compared, since every name of an archive
// is judged each time it is read: the flaw it is, or a separator.
constexpr uint8_t SeparatorKind = 0x80;
// Entries are the flaw bits themselves, so a lookup can be OR-ed straight into the result. Byte 0
// stays unflagged.
constexpr std::array<uint8_t, 256> ByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (size_t c = 1; c <= 31; ++c) kinds[c] = ControlByte;
  kinds['*'] = kinds['?'] = WildcardByte;
  kinds['\\'] = kinds['/'] = SeparatorKind;
  return kinds;
}();
// A shared bit would let a separator pass for a flaw.
static_assert(((ControlByte | WildcardByte) & SeparatorKind) == 0);

}  // namespace

unsigned NameFlawsOf(const uint8_t* name, size_t length) {
  if (length == 0) return EmptyName;
  unsigned flaws = 0;
  if (IsPathSeparator(name[0])) flaws |= AbsoluteName;
  if (StartsWithDriveLetter(name, length)) flaws |= DriveName;
  const auto parent = [name](size_t start, size_t end) {
    return end - start == 2 && name[start] == '.' && name[start + 1] == '.';
  };
  size_t partStart = 0;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t kind = ByteKinds[name[i]];
    if (kind == 0) continue;
    if (kind != SeparatorKind) {
      flaws |= kind;
      continue;
    }
    if (parent(partStart, i)) flaws |= ParentPart;
    partStart = i + 1;
  }
  // No separator closes the last part, so the ".." of "a\.." is caught only here.
  if (parent(partStart, length)) flaws |= ParentPart;
  return flaws;
}

unsigned FileNameFlawsOf(const uint8_t* name, size_t length) {
  unsigned flaws = NameFlawsOf(name, length);
  // The checks below read the last byte, which an empty name lacks.
  if (length == 0) return flaws;
  // "a\." matches; "a." does not, nor does "a\..", which is a ParentPart.
  const bool lastPartIsDot =
      name[length - 1] == '.' && (length == 1 || IsPathSeparator(name[length - 2]));
  if (IsPathSeparator(name[length - 1]) || lastPartIsDot) flaws |= FolderName;
  return flaws;
}

unsigned TextNameFlawsOf(const uint8_t* utf8, size_t length) {
  unsigned flaws = FileNameFlawsOf(utf8, length);
  for (size_t i = 0; i < length;) {
    char32_t code = 0;
    const size_t used = DecodeUtf8(utf8 + i, length - i, code);
    // A NUL is flagged here too, unlike in NameFlawsOf.
    if (used == 0 || IsControlCharacter(code)) flaws |= ControlByte;
    i += used == 0 ? 1 : used;
  }
  return flaws;
}

size_t KeptPartsOf(const uint8_t* name, size_t length, NamePart* parts, size_t capacity) {
  size_t start = 0;
  for (;;) {
    // Repeated because the prefixes can alternate: in "C:\D:X" start goes 0, 2, 3, 5.
    if (StartsWithDriveLetter(name + start, length - start)) {
      start += 2;
    } else if (start < length && IsPathSeparator(name[start])) {
      ++start;
    } else {
      break;
    }
  }
  size_t count = 0;
  size_t partStart = start;
  // i reaches length so that the end closes the last part as a separator would.
  for (size_t i = start; i <= length; ++i) {
    if (i < length && !IsPathSeparator(name[i])) continue;
    const size_t partLength = i - partStart;
    // Only "." and ".." match; "..." is kept as a name.
    const bool dots = partLength <= 2 && partLength > 0 && name[partStart] == '.' &&
                      name[partStart + partLength - 1] == '.';
    if (partLength > 0 && !dots) {
      // Counting goes on past capacity, so a result above capacity tells the caller that parts
      // were left out.
      if (count < capacity) parts[count] = {partStart, partLength};
      ++count;
    }
    partStart = i + 1;
  }
  return count;
}

bool MemberNameBeginsWith(const MemberName& name, const uint8_t* requested, size_t length) {
  // Keeps the loop inside the MemberName's bytes. An empty request matches any name.
  if (length > static_cast<size_t>(MemberNameLength)) return false;
  for (size_t i = 0; i < length; ++i) {
    if (name.chars[i] != requested[i]) return false;
  }
  return true;
}

bool SameOutputName(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  // SameFileByte maps byte for byte, so names of different lengths can't agree.
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (SameFileByte(a[i]) != SameFileByte(b[i])) return false;
  }
  return true;
}

}  // namespace qov_format
