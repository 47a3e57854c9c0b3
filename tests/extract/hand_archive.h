#pragma once
// What the extraction tests expect on the console, beside the shared archive builders.

#include <string>

#include "support/archive_bytes.h"
#include "support/scratch.h"

// BEL "Hет такого файла!" as UTF-8 on the console, then CR LF.
inline const std::string NotFoundOnConsole =
    Hex("07 48 D0 B5 D1 82 20 D1 82 D0 B0 D0 BA D0 BE D0 B3 D0 BE 20 D1 84 D0 B0 D0 B9 D0 BB D0 B0 "
        "21 0D 0A");
