#pragma once
// Messages go through gettext: _() marks and translates a text, N_() only marks one that is
// translated where it is shown.

#include <libintl.h>

#define _(text) gettext(text)
#define N_(text) text

// Takes the locale from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and binds the
// "qov" catalog: the one installed beside the program (../share/locale from its folder) when it
// is there, the one of the configured prefix otherwise.
void SetUpLocale();
