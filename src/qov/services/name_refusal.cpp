/*
 * Turns libqov's flags for a member's name into one translated reason, or nullptr; the first check
 * that matches decides.
 */
#include "services/name_refusal.h"

#include "services/i18n.h"

const char* NameRefusal(const OpenArchive& archive, const qov_entry& entry) {
  if ((entry.flags & QOV_ENTRY_UNSAFE_NAME) != 0) return _("the name would leave the folder");
  if ((entry.flags & (QOV_ENTRY_BAD_NAME | QOV_ENTRY_FOLDER_NAME)) == 0) return nullptr;
  // NameFlaws has libqov judge the stored name again, so it is called only for a name already
  // refused.
  const unsigned flaws = archive.NameFlaws(entry);
  if ((flaws & QOV_FLAW_EMPTY) != 0) return _("empty name");
  if ((flaws & QOV_FLAW_CONTROL) != 0) return _("name holds control characters or invalid UTF-8");
  if ((flaws & QOV_FLAW_WILDCARD) != 0) return _("name holds * or ?");
  return _("name of a folder, not of a file");
}
