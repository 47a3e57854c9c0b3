#include "services/i18n.h"

#include <clocale>
#include <cstring>
#include <string>

#include "services/host_services.h"

void SetUpLocale() {
  // Only what qov uses: the messages, and the character set they are written in. Taking every
  // category would load a dozen files of the locale at each start.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // Under the C locale (POSIX, and a locale that cannot be set, are C) gettext gives every
  // text as it is and reads no catalog, whatever LANGUAGE says, so the catalog need not be
  // found: its folder is looked for only when a language may be asked for.
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages != nullptr && std::strcmp(messages, "C") == 0) return;
  std::string folder = QOV_LOCALEDIR;
  const std::string program = ProgramPath();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = program.substr(0, slash + 1) + QOV_LOCALEDIR_FROM_BINDIR;
    if (IsFolder(beside)) folder = beside;
  }
  bindtextdomain("qov", folder.c_str());
  textdomain("qov");
}
