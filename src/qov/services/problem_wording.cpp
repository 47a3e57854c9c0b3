/*
 * Turns the kind of a libqov problem into its weight and its translated text, by two independent
 * lookups that share no state. A new kind has to be considered in both, as each has its own answer
 * for a kind it does not list.
 */
#include "services/problem_wording.h"

#include <cstdio>

#include "services/i18n.h"

// A kind not listed here counts as an error, so an unknown one is never played down.
bool IsWarningOnly(int kind) {
  return kind == QOV_PROBLEM_DUPLICATE || kind == QOV_PROBLEM_HIDDEN_SLOT ||
         kind == QOV_PROBLEM_UNSAFE_NAME || kind == QOV_PROBLEM_BAD_NAME ||
         kind == QOV_PROBLEM_FOLDER_NAME || kind == QOV_PROBLEM_INTERRUPTED_ADD;
}

std::string ProblemWording(const qov_problem& problem) {
  // Used only by the texts with a slot number; snprintf cuts a longer translation to fit, and the
  // return copies it into the string.
  char text[256];
  switch (problem.kind) {
    case QOV_PROBLEM_NOT_ARCHIVE:
      return _("not a QOV archive: slot 0 does not point past the directory");
    case QOV_PROBLEM_DIRECTORY_CUT:
      return _("the file ends inside the directory");
    case QOV_PROBLEM_MEMBER_CUT:
      return _("member cut short: the archive ends before its last byte");
    case QOV_PROBLEM_OVERLAP:
      std::snprintf(text, sizeof text, _("member shares bytes with the member in slot %d"),
                    problem.other);
      return text;
    case QOV_PROBLEM_IN_DIRECTORY:
      return _("member starts inside the directory");
    case QOV_PROBLEM_HIDDEN_SLOT:
      return _("used slot after a free one: no reader sees it");
    case QOV_PROBLEM_UNSAFE_NAME:
      return _("name would leave the folder when extracted");
    case QOV_PROBLEM_BAD_NAME:
      return _("name that no DOS file could have");
    case QOV_PROBLEM_DUPLICATE:
      std::snprintf(text, sizeof text, _("same name as the member in slot %d"), problem.other);
      return text;
    case QOV_PROBLEM_HUGE_COUNT:
      return _("offset or size of 2 GiB or more");
    case QOV_PROBLEM_FOLDER_NAME:
      return _("name of a folder, not of a file: it cannot be extracted");
    case QOV_PROBLEM_INTERRUPTED_ADD:
      return _("empty member with bytes behind it that no member claims: an add was interrupted");
    // A kind without wording here gets the library's own text.
    default:
      return qov_problem_text(problem.kind);
  }
}
