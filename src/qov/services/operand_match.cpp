#include "services/operand_match.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <set>

#include "format/cp866.h"
#include "services/escape.h"

namespace {

void AppendUtf8(std::string& out, char32_t code) {
  uint8_t bytes[4];
  out.append(reinterpret_cast<const char*>(bytes), EncodeUtf8(code, bytes));
}

char32_t FoldLetter(char32_t code) {
  if (code >= 'A' && code <= 'Z') return code + 0x20;
  if (code >= 0x0410 && code <= 0x042F) return code + 0x20;  // А to Я
  if (code >= 0x0400 && code <= 0x040F) return code + 0x50;  // Ѐ to Џ, Ё among them
  if (code == '\\') return '/';
  return code;
}

// Patterns are matched by characters, as fnmatch(3) matches them in a UTF-8 locale, whatever
// the user's locale is: names are UTF-8 in every one. "*" is any run of characters, "/"
// included; "?" any one; "[...]" one of a set, with ranges by code point, "!" or "^" for the
// complement and the classes of "[:alpha:]" and the like.

// The characters of `text`; a byte that is no part of valid UTF-8 stands for itself, as a
// code point that no valid sequence gives.
std::u32string CodePoints(std::string_view text) {
  std::u32string codes;
  while (!text.empty()) {
    char32_t code = 0;
    size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      code = 0xDC00 | static_cast<uint8_t>(text[0]);
      length = 1;
    }
    codes += code;
    text.remove_prefix(length);
  }
  return codes;
}

// The classes are those of the UTF-8 locale, whichever locale the user has.
locale_t Utf8Locale() {
  static const locale_t Utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return Utf8;
}

struct Piece {
  enum Kind { Character, AnyCharacter, AnyRun, Set } kind = Character;
  char32_t character = 0;                             // a Character
  bool complement = false;                            // a Set: all but its members
  std::vector<std::pair<char32_t, char32_t>> ranges;  // a Set: one character is a range too
  std::vector<wctype_t> classes;                      // a Set; 0 for a class of no known name
};

wctype_t ClassNamed(const std::u32string& name) {
  std::string ascii;
  for (const char32_t c : name) {
    if (c > 0x7F) return 0;
    ascii += static_cast<char>(c);
  }
  const locale_t utf8 = Utf8Locale();
  return utf8 != nullptr ? wctype_l(ascii.c_str(), utf8) : wctype(ascii.c_str());
}

// Reads the set that opens at pattern[at]; false, with `at` unchanged, when no "]" closes it,
// and then the "[" is an ordinary character.
bool ReadSet(const std::u32string& pattern, size_t& at, Piece& set) {
  set.kind = Piece::Set;
  size_t i = at + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) {
    set.complement = true;
    ++i;
  }
  const size_t first = i;  // a "]" here is a member
  while (i < pattern.size() && (pattern[i] != ']' || i == first)) {
    if (pattern[i] == '[' && i + 1 < pattern.size() &&
        (pattern[i + 1] == ':' || pattern[i + 1] == '=' || pattern[i + 1] == '.')) {
      const std::u32string close = {pattern[i + 1], ']'};
      const size_t end = pattern.find(close, i + 2);
      if (end != std::u32string::npos) {
        const std::u32string inner = pattern.substr(i + 2, end - i - 2);
        if (pattern[i + 1] == ':') {
          set.classes.push_back(ClassNamed(inner));
        } else if (inner.size() == 1) {
          // An equivalence class or a collating symbol: here, the one character it names.
          set.ranges.emplace_back(inner[0], inner[0]);
        }
        i = end + 2;
        continue;
      }
    }
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      set.ranges.emplace_back(pattern[i], pattern[i + 2]);
      i += 3;
    } else {
      set.ranges.emplace_back(pattern[i], pattern[i]);
      ++i;
    }
  }
  if (i >= pattern.size()) return false;
  at = i + 1;
  return true;
}

std::vector<Piece> PiecesOf(const std::u32string& pattern) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < pattern.size();) {
    Piece piece;
    if (pattern[i] == '*') {
      piece.kind = Piece::AnyRun;
    } else if (pattern[i] == '?') {
      piece.kind = Piece::AnyCharacter;
    } else if (pattern[i] == '[' && ReadSet(pattern, i, piece)) {
      pieces.push_back(std::move(piece));
      continue;
    } else {
      piece = Piece{};
      piece.character = pattern[i];
    }
    pieces.push_back(std::move(piece));
    ++i;
  }
  return pieces;
}

bool InClass(char32_t c, wctype_t type) {
  if (type == 0 || (c >= 0xDC80 && c <= 0xDCFF)) return false;
  const locale_t utf8 = Utf8Locale();
  const auto wide = static_cast<wint_t>(c);
  return utf8 != nullptr ? iswctype_l(wide, type, utf8) != 0 : iswctype(wide, type) != 0;
}

bool PieceMatches(const Piece& piece, char32_t c) {
  switch (piece.kind) {
    case Piece::Character:
      return c == piece.character;
    case Piece::AnyCharacter:
      return true;
    case Piece::Set: {
      bool member = false;
      for (const auto& [low, high] : piece.ranges) member = member || (low <= c && c <= high);
      for (const wctype_t type : piece.classes) member = member || InClass(c, type);
      return member != piece.complement;
    }
    case Piece::AnyRun:
      break;
  }
  return false;
}

bool MatchesFoldedPattern(const std::string& pattern, const std::string& name) {
  const std::vector<Piece> pieces = PiecesOf(CodePoints(pattern));
  const std::u32string codes = CodePoints(name);
  // Each "*" takes as few characters as it can, and one more each time the rest fails.
  size_t p = 0, n = 0, afterRun = std::string::npos, runEnd = 0;
  while (n < codes.size()) {
    if (p < pieces.size() && pieces[p].kind == Piece::AnyRun) {
      afterRun = ++p;
      runEnd = n;
    } else if (p < pieces.size() && PieceMatches(pieces[p], codes[n])) {
      ++p, ++n;
    } else if (afterRun != std::string::npos) {
      p = afterRun;
      n = ++runEnd;
    } else {
      return false;
    }
  }
  while (p < pieces.size() && pieces[p].kind == Piece::AnyRun) ++p;
  return p == pieces.size();
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string folded;
  folded.reserve(name.size());
  while (!name.empty()) {
    const auto byte = static_cast<unsigned char>(name[0]);
    if (byte < 0x80) {
      folded += static_cast<char>(FoldLetter(byte));
      name.remove_prefix(1);
      continue;
    }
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

NameSelection::NameSelection(std::vector<std::string> operands,
                             const std::vector<std::string_view>& names) {
  // The members' names are folded only when an operand could be a pattern.
  std::set<std::string> wholeNames;
  bool namesFolded = false;
  for (std::string& given : operands) {
    std::string folded = FoldName(given);
    bool pattern = given.find_first_of("*?[") != std::string::npos;
    if (pattern && !namesFolded) {
      for (const std::string_view name : names) wholeNames.insert(FoldName(name));
      namesFolded = true;
    }
    pattern = pattern && wholeNames.count(folded) == 0;
    operands_.push_back({std::move(given), std::move(folded), pattern, false});
  }
}

bool NameSelection::Selects(std::string_view name) {
  if (operands_.empty()) return true;
  const std::string folded = FoldName(name);
  bool selected = false;
  for (Operand& operand : operands_) {
    if (folded == operand.folded ||
        (operand.pattern && MatchesFoldedPattern(operand.folded, folded))) {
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
