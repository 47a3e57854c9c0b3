/*
 * Picks the module that holds an entry point and looks the symbol up in it. Both public functions
 * go through LoadModuleEntry and differ in what they do with a failure: ModuleEntry reports its
 * reason, OptionalModuleEntry drops it.
 */
#include "services/module_loader.h"

#include <string>
#include <string_view>

#include "services/host_services.h"
#include "services/i18n.h"
#include "services/messages.h"

namespace {

// The module that holds the entry point `name`: mount's holds qov_mount, export's the others.
const char* ModuleOf(std::string_view name) {
  return name == "qov_mount" ? QOV_MOUNT_MODULE : QOV_EXPORT_MODULE;
}

void* LoadModuleEntry(const char* name, std::string& failure) {
  std::string folder = QOV_MODULE_DIR;
  const std::string program = ProgramPath();
  const size_t slash = program.rfind('/');
  if (slash != std::string::npos) {
    // The slash is kept, so a program at /usr/bin/qov gives "/usr/bin/" followed by the relative
    // module folder.
    folder = program.substr(0, slash + 1) + QOV_MODULE_DIR_FROM_BINDIR;
  }
  return LoadedSymbol(folder + "/" + ModuleOf(name), name, failure);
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
