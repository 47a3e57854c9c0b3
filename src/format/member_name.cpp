/*
 * Collects a name's flaws as bits in one pass and compares names byte by byte; no function keeps
 * state or changes its input, and FileNameFlawsOf adds its own bit to what NameFlawsOf found.
 */
#include "format/member_name.h"

inline namespace qov_format {

unsigned NameFlawsOf(const uint8_t* name, size_t length) {
  if (length == 0) return EmptyName;
  unsigned flaws = 0;
  if (IsPathSeparator(name[0])) flaws |= AbsoluteName;
  if (StartsWithDriveLetter(name, length)) flaws |= DriveName;
  size_t partStart = 0;
  // The extra pass at i == length closes the last part without reading past the name: for the 4
  // bytes "a\.." it finds partStart 2 and 4 - 2 == 2, so ParentPart is set.
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || IsPathSeparator(name[i])) {
      if (i - partStart == 2 && name[partStart] == '.' && name[partStart + 1] == '.') {
        flaws |= ParentPart;
      }
      partStart = i + 1;
      continue;
    }
    if (name[i] >= 1 && name[i] <= 31) flaws |= ControlByte;
    if (name[i] == '*' || name[i] == '?') flaws |= WildcardByte;
  }
  return flaws;
}

unsigned FileNameFlawsOf(const uint8_t* name, size_t length) {
  unsigned flaws = NameFlawsOf(name, length);
  // For an empty name, length - 1 below would wrap round to a huge index.
  if (length == 0) return flaws;
  const bool lastPartIsDot =
      name[length - 1] == '.' && (length == 1 || IsPathSeparator(name[length - 2]));
  if (IsPathSeparator(name[length - 1]) || lastPartIsDot) flaws |= FolderName;
  return flaws;
}

// Case counts here, unlike in SameOutputName, and an empty request matches every name.
bool MemberNameBeginsWith(const MemberName& name, const uint8_t* requested, size_t length) {
  if (length > static_cast<size_t>(MemberNameLength)) return false;
  for (size_t i = 0; i < length; ++i) {
    if (name.chars[i] != requested[i]) return false;
  }
  return true;
}

bool SameOutputName(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength) {
  if (aLength != bLength) return false;
  for (size_t i = 0; i < aLength; ++i) {
    if (IsPathSeparator(a[i]) && IsPathSeparator(b[i])) continue;
    if (UpperCaseLetter(a[i]) != UpperCaseLetter(b[i])) return false;
  }
  return true;
}

}  // namespace qov_format
