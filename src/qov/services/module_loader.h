#pragma once
// The module of export and mount (module/entry_points.h), loaded when one of them runs: the one at
// QOV_MODULE_FROM_BINDIR from the program's own folder, as installed and in the build tree, or
// the one of the configured prefix when the program's path is not known.

// The address of the module's entry point `name`. nullptr when the module cannot be loaded or
// lacks it, said in one line ("qov: cannot load ...: " and the loader's reason), with the run
// status raised to 2.
void* ModuleEntry(const char* name);

// The same for what qov can do without: nothing is said, and the run status stays as it is.
void* OptionalModuleEntry(const char* name);
