#pragma once
// The rules of names. A stored name is CP866 bytes; where a plain name is needed it is cut at
// its first NUL (the member's OutputName). "\" and "/" both separate its parts. The DOS program
// knows another case only for the letters a to z; a name upper-cased the way a Russian DOS
// machine shows it has the capitals of CP866's Cyrillic letters too.

#include <cstddef>
#include <cstdint>

#include "format/slot_view.h"

inline namespace qov_format {

constexpr bool IsPathSeparator(uint8_t c) {
  return c == '\\' || c == '/';
}

constexpr uint8_t UpperCaseLetter(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

constexpr void UpperCaseBytes(uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) bytes[i] = UpperCaseLetter(bytes[i]);
}

// UpperCaseLetter, and the CP866 capitals of а to п (A0-AF: 80-8F), р to я (E0-EF: 90-9F) and
// of ё, є, ї, ў (F1, F3, F5, F7: one less).
constexpr uint8_t Cp866UpperCaseLetter(uint8_t c) {
  if (c >= 0xA0 && c <= 0xAF) return static_cast<uint8_t>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<uint8_t>(c - 0x50);
  if (c >= 0xF1 && c <= 0xF7 && (c & 1) != 0) return static_cast<uint8_t>(c - 1);
  return UpperCaseLetter(c);
}

constexpr void Cp866UpperCaseBytes(uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) bytes[i] = Cp866UpperCaseLetter(bytes[i]);
}

// The bytes before the first NUL, all of them when there is none.
constexpr size_t LengthBeforeNul(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0) return i;
  }
  return length;
}

// The OutputName's length: the MemberName up to its first NUL.
constexpr size_t OutputNameLength(const MemberName& name) {
  return LengthBeforeNul(name.chars, MemberNameLength);
}

// "C:" and the like: a letter a to z, in either case, then a colon.
constexpr bool StartsWithDriveLetter(const uint8_t* name, size_t length) {
  return length >= 2 && UpperCaseLetter(name[0]) >= 'A' && UpperCaseLetter(name[0]) <= 'Z' &&
         name[1] == ':';
}

// What is wrong with a name as the name of a file to create below the current folder. Each is
// one bit; a name may have several.
inline constexpr unsigned EmptyName = 0x01;
inline constexpr unsigned AbsoluteName = 0x02;  // begins with a separator
inline constexpr unsigned DriveName = 0x04;     // begins with a drive letter
inline constexpr unsigned ParentPart = 0x08;    // a part that is ".."
inline constexpr unsigned ControlByte = 0x10;   // a byte from 1 to 31
inline constexpr unsigned WildcardByte = 0x20;  // "*" or "?"

// Those that would put the file outside the current folder.
inline constexpr unsigned LeavesFolder = AbsoluteName | DriveName | ParentPart;
// Those that no DOS file name has.
inline constexpr unsigned NoDosName = EmptyName | ControlByte | WildcardByte;

unsigned NameFlawsOf(const uint8_t* name, size_t length);

// A name that ends with a separator or whose last part is ".": it names a folder, and no file
// can be created under it. Only FileNameFlawsOf tells it.
inline constexpr unsigned FolderName = 0x40;

// NameFlawsOf's flaws, and FolderName.
unsigned FileNameFlawsOf(const uint8_t* name, size_t length);

// The characters that act on a terminal instead of being seen: C0 and C1. DEL is not among them,
// since a DOS name may hold byte 127.
constexpr bool IsControlCharacter(char32_t code) {
  return code < 0x20 || (code >= 0x80 && code <= 0x9F);
}

// FileNameFlawsOf's flaws of a name read as UTF-8 text, as a code page gives a stored name, and
// ControlByte for a C1 control character or for bytes that are not valid UTF-8. In UTF-8 the
// separators, dots, colon and ASCII letters are the bytes they are in CP866, so a CP866 name has
// the flaws of its bytes.
unsigned TextNameFlawsOf(const uint8_t* utf8, size_t length);

struct NamePart {
  size_t start;
  size_t length;
};

// The parts of `name` that lie below the folder it is extracted into: what is left once leading
// drive letters and separators are dropped ("C:\D:X" leaves "X"), split at the separators,
// without "", "." and ".." parts. Puts at most `capacity` of them in `parts`; gives how many
// there are. A name without flaws keeps every part but those "" and ".", and its last part is
// the file's.
size_t KeptPartsOf(const uint8_t* name, size_t length, NamePart* parts, size_t capacity);

// deqov -e's match: the requested name is at most 12 bytes, and each of them equals the
// MemberName's byte at the same place.
bool MemberNameBeginsWith(const MemberName& name, const uint8_t* requested, size_t length);

// A byte of a name as the names of one file share it: a to z upper-cased, "\" as "/". Two
// names name one file when their bytes agree once each is replaced by this; in a name's UTF-8
// text the letters a to z and the separators are the bytes they are in CP866, so the rule
// holds there too.
constexpr uint8_t SameFileByte(uint8_t c) {
  return IsPathSeparator(c) ? '/' : UpperCaseLetter(c);
}

// Two OutputNames that name one file: equal but for the case of a to z and the choice of
// separator.
bool SameOutputName(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

}  // namespace qov_format
