#include "services/output_path.h"

#include "services/escape.h"
#include "services/i18n.h"

namespace {

bool HasControlCharacter(std::string_view name) {
  // Shown() escapes exactly the characters that must not reach a file name.
  return Shown(name) != name;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

const char* SplitOutputPath(std::string_view name, OutputPath& path) {
  path = {};
  if (name.empty()) return _("empty name");
  if (HasControlCharacter(name)) return _("name holds control characters or invalid UTF-8");
  if (IsSeparator(name[0])) return _("absolute name");
  if (name.size() >= 2 && name[1] == ':') return _("name with a drive letter");
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    const std::string_view part = name.substr(start, i - start);
    start = i + 1;
    if (part == "..") return _("name with a '..' part");
    if (part.empty() || part == ".") continue;
    parts.emplace_back(part);
  }
  // "X/." names the folder X, not a file X.
  const bool lastPartIsDot =
      name.back() == '.' && (name.size() == 1 || IsSeparator(name[name.size() - 2]));
  if (parts.empty() || IsSeparator(name.back()) || lastPartIsDot) {
    return _("name of a folder, not of a file");
  }
  path.file = parts.back();
  parts.pop_back();
  path.folders = std::move(parts);
  return nullptr;
}
