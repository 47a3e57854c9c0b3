#pragma once
// The modules of export and mount (module/entry_points.h), each loaded when its command runs:
// the one in QOV_MODULE_DIR_FROM_BINDIR from the program's own folder, as installed and in the
// build tree, or in the configured prefix's when the program's path is not known.

// The address of the entry point `name` in the module that holds it. nullptr when the module
// cannot be loaded or lacks it, said in one line ("qov: cannot load ...: " and the loader's
// reason), with the run status raised to 2.
void* ModuleEntry(const char* name);

// The same for what qov can do without: nothing is said, and the run status stays as it is.
void* OptionalModuleEntry(const char* name);
