#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/cp866.h"
#include "platform/text.h"

namespace {

void Show(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = write(STDERR_FILENO, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
}

}  // namespace

void ClearScreen() {
  static const uint8_t Clear[] = {0x1B, '[', 'H', 0x1B, '[', '2', 'J'};
  if (isatty(STDERR_FILENO)) Show(Clear, sizeof Clear);
}

void ConsoleWriteLine(const uint8_t* bytes, size_t count) {
  uint8_t line[TextCapacity * Utf8PerCp866 + 2];
  size_t length = 0;
  if (count > TextCapacity) count = TextCapacity;
  for (size_t i = 0; i < count; ++i) length += Cp866ToUtf8(bytes[i], line + length);
  line[length++] = '\r';
  line[length++] = '\n';
  Show(line, length);
}
