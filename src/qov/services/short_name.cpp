/*
 * Checks whether a name already has the 8.3 form and makes a numbered one, such as "LONGFI~1.TXT",
 * for a name that has not. Both work on lists of whole UTF-8 characters, so lengths count
 * characters and no cut falls inside one. Kept does the cleaning for both, which keeps the check
 * and the generator in agreement about what a short name may hold.
 */
#include "services/short_name.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The UTF-8 characters of `text`, each as its bytes.
std::vector<std::string> Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    // The lead byte alone gives the length; a stray continuation byte counts as one character, and
    // substr stops at the end of a cut sequence.
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

// The characters of `part` that a short name keeps: no spaces or dots, "+,;=[]" as "_".
std::vector<std::string> Kept(const std::string& part) {
  std::vector<std::string> kept;
  for (const std::string& character : Characters(part)) {
    if (character == " " || character == ".") continue;
    kept.push_back(
        character.size() == 1 && std::strchr("+,;=[]", character[0]) != nullptr ? "_" : character);
  }
  return kept;
}

std::string Joined(const std::vector<std::string>& characters, size_t count) {
  std::string joined;
  for (size_t i = 0; i < count && i < characters.size(); ++i) joined += characters[i];
  return joined;
}

}  // namespace

// A part passes when Kept would leave it unchanged, so "A.B.TXT" fails for the dot in its base,
// and "NAME." for its empty extension.
bool IsShortName(const std::string& name) {
  const size_t dot = name.rfind('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  const std::vector<std::string> keptBase = Kept(base), keptExtension = Kept(extension);
  return !base.empty() && Characters(base) == keptBase && Characters(extension) == keptExtension &&
         keptBase.size() <= 8 && keptExtension.size() <= 3 &&
         (dot == std::string::npos || !extension.empty());
}

std::string ShortName(const std::string& name, const std::function<bool(const std::string&)>& taken,
                      size_t room) {
  const size_t dot = name.rfind('.');
  std::vector<std::string> base = Kept(dot == std::string::npos ? name : name.substr(0, dot));
  std::vector<std::string> extension =
      dot == std::string::npos ? std::vector<std::string>{} : Kept(name.substr(dot + 1));
  // ".profile" has only an extension, which then serves as the name.
  if (base.empty()) base.swap(extension);
  if (base.empty()) base.push_back("_");
  // At 999999 the suffix has 7 characters, which leaves just one of the 8 for the base.
  for (unsigned number = 1; number <= 999999; ++number) {
    const std::string suffix = "~" + std::to_string(number);
    // Where room is short, the extension gives way before the name loses its last character.
    size_t extensionLength = std::min<size_t>(extension.size(), 3);
    while (extensionLength > 0 && 1 + suffix.size() + 1 + extensionLength > room) {
      --extensionLength;
    }
    const size_t tailLength = extensionLength == 0 ? 0 : 1 + extensionLength;
    // Giving up at once is right, because later numbers are never shorter.
    if (1 + suffix.size() + tailLength > room) return {};
    // With "LONGFILENAME.TXT", "~1" and room 12, both limits give 6; "~10" leaves 5, hence
    // "LONGF~10.TXT".
    const size_t baseLength = std::min(8 - suffix.size(), room - suffix.size() - tailLength);
    const std::string tail = tailLength == 0 ? "" : "." + Joined(extension, extensionLength);
    const std::string candidate = Joined(base, baseLength) + suffix + tail;
    if (!taken(candidate)) return candidate;
  }
  return {};
}
