#include "cli/usage.h"

#include "format/cp866.h"
#include "platform/console.h"

namespace {

// Three texts, the first two with LF CR after their lines; each is shown followed by CR LF.
constexpr Cp866Literal UsageBanner(
    u8"Программа для упаковки/распаковки QOV файлов. Версия 2.0\n\r"
    u8"(c) Авторы программы\n\r"
    u8"~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n\r"
    u8"Запуск:\n\r"
    u8"DEQOV.EXE <Опции> <Имя QOV файла> <Имя файла>\n\r"
    u8"\n\r"
    u8"Опции:\n\r"
    u8"-a : Архивировать;");
constexpr Cp866Literal UsageOptions(
    u8"-e : Разархивировать;\n\r"
    u8"-l : Создать листинг архива;\n\r");
constexpr Cp866Literal UsageAllFiles(u8"<Имя файла>: *.* для распаковки все файлов.");

static_assert(UsageBanner.length <= 255, "a console text holds at most 255 characters");

}  // namespace

void ShowUsage() {
  ClearScreen();
  ConsoleWriteLine(UsageBanner.chars, UsageBanner.length);
  ConsoleWriteLine(UsageOptions.chars, UsageOptions.length);
  ConsoleWriteLine(UsageAllFiles.chars, UsageAllFiles.length);
}
