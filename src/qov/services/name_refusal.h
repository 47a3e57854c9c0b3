#pragma once
// Whether extract writes a member under its name, as libqov judges the name.

#include <qov.h>

#include "services/open_archive.h"

// Why the member is not extracted under its name; nullptr when it is. The text is translated.
const char* NameRefusal(const OpenArchive& archive, const qov_entry& entry);
