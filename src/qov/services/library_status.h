#pragma once
// libqov's statuses as texts for a person, in the locale's language.

#include <string>

// The text for `status` (a negative QOV_E... code); `systemError` is the errno behind a
// QOV_ESYS, 0 when unknown.
std::string StatusText(int status, int systemError);
