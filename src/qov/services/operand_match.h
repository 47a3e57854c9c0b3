#pragma once
// Which members the NAME operands of a command select: a whole stored name, compared with the
// case of Latin and Cyrillic letters folded and "\" taken as "/", or a wildcard pattern (*, ?
// and [...]) matched the same way. An operand that is some member's whole name is that name
// and no pattern, so that a name such as A[1].TXT selects its member alone.

#include <string>
#include <string_view>
#include <vector>

// `name` with A to Z and the Cyrillic capitals (Ѐ to Я) lower-cased and every "\" made "/".
std::string FoldName(std::string_view name);

class NameSelection {
 public:
  // `names`: those of all the members that may be selected.
  NameSelection(std::vector<std::string> operands, const std::vector<std::string_view>& names);

  // True when there are no operands (everything is selected) or one of them selects `name`,
  // which then counts as used.
  bool Selects(std::string_view name);

  // The operands that selected nothing.
  std::vector<std::string> Unused() const;

 private:
  struct Operand {
    std::string given, folded;
    bool pattern, used;
  };
  std::vector<Operand> operands_;
};
