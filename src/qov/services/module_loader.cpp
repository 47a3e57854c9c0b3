#include "services/module_loader.h"

#include <string>

#include "services/host_services.h"
#include "services/i18n.h"
#include "services/messages.h"

namespace {

void* LoadModuleEntry(const char* name, std::string& failure) {
  std::string path = QOV_MODULE;
  const std::string program = ProgramPath();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) path = program.substr(0, slash + 1) + QOV_MODULE_FROM_BINDIR;
  return LoadedSymbol(path, name, failure);
}

}  // namespace

void* OptionalModuleEntry(const char* name) {
  std::string failure;
  return LoadModuleEntry(name, failure);
}

void* ModuleEntry(const char* name) {
  std::string failure;
  void* entry = LoadModuleEntry(name, failure);
  if (entry == nullptr) {
    PlainError(_("cannot load the export and mount module: %s"), failure.c_str());
  }
  return entry;
}
