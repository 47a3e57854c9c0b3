#include "services/module_loader.h"

#include <string>

#include "services/i18n.h"
#include "services/messages.h"
#include "services/sys.h"

void* ModuleEntry(const char* name) {
  std::string path = QOV_MODULE;
  const std::string program = ProgramPath();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) path = program.substr(0, slash + 1) + QOV_MODULE_FROM_BINDIR;
  std::string failure;
  void* entry = LoadedSymbol(path, name, failure);
  if (entry == nullptr) {
    PlainError(_("cannot load the export and mount module: %s"), failure.c_str());
  }
  return entry;
}
