/*
 * Compares member names with the operands of a command line, regardless of case and of which slash
 * separates folders. Both sides pass through the same folding, so they can be compared byte by
 * byte or as a pattern. Each selection also marks the operands that matched, so the unused ones
 * are known only after every name was tried.
 */
#include "names.h"

#include <fnmatch.h>

#include "escape.h"

namespace {

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char32_t FoldLetter(char32_t code) {
  if (code >= 'A' && code <= 'Z') return code + 0x20;
  if (code >= 0x0410 && code <= 0x042F) return code + 0x20;  // А to Я
  // Ё, U+0401, becomes U+0451, which AppendUtf8() writes as D1 91.
  if (code >= 0x0400 && code <= 0x040F) return code + 0x50;  // Ѐ to Џ, Ё among them
  if (code == '\\') return '/';
  return code;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    char32_t code = 0;
    const size_t length = Utf8Sequence(name, code);
    if (length == 0 || length == 4) {
      // Not valid UTF-8, or beyond the letters that fold: kept as they are.
      const size_t kept = length == 0 ? 1 : length;
      folded.append(name.substr(0, kept));
      name.remove_prefix(kept);
      continue;
    }
    AppendUtf8(folded, FoldLetter(code));
    name.remove_prefix(length);
  }
  return folded;
}

NameSelection::NameSelection(std::vector<std::string> operands) {
  for (std::string& given : operands) {
    const bool pattern = given.find_first_of("*?[") != std::string::npos;
    std::string folded = FoldName(given);
    operands_.push_back({std::move(given), std::move(folded), pattern, false});
  }
}

bool NameSelection::Selects(std::string_view name) {
  if (operands_.empty()) return true;
  const std::string folded = FoldName(name);
  bool selected = false;
  for (Operand& operand : operands_) {
    // Equality comes first, so a member called "a[1]" is found by its own name, which as a pattern
    // matches only "a1".
    if (folded == operand.folded ||
        (operand.pattern && fnmatch(operand.folded.c_str(), folded.c_str(), FNM_NOESCAPE) == 0)) {
      operand.used = true;
      selected = true;
    }
  }
  return selected;
}

std::vector<std::string> NameSelection::Unused() const {
  std::vector<std::string> unused;
  for (const Operand& operand : operands_) {
    if (!operand.used) unused.push_back(operand.given);
  }
  return unused;
}
