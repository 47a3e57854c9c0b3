/*
 * Sends screen text to standard error through one best-effort writer that reports nothing back,
 * while standard output gets a checked write whose failure is announced through that same writer.
 */
#include "platform/console.h"

#include <cstring>

#include "format/cp866.h"
#include "host/files.h"
#include "platform/text.h"

void ClearScreen() {
  static const uint8_t Clear[] = {0x1B, '[', 'H', 0x1B, '[', '2', 'J'};
  if (host::IsTerminal(STDERR_FILENO)) WriteAsMuchAsTaken(STDERR_FILENO, Clear, sizeof Clear);
}

void ConsoleWriteLine(const uint8_t* bytes, size_t count) {
  // Room for the worst case, TextCapacity characters of Utf8PerCp866 bytes each plus CR LF; the
  // clamp below cuts longer input so that it cannot overrun this.
  uint8_t line[TextCapacity * Utf8PerCp866 + 2];
  size_t length = 0;
  if (count > TextCapacity) count = TextCapacity;
  for (size_t i = 0; i < count; ++i) length += Cp866ToUtf8(bytes[i], line + length);
  line[length++] = '\r';
  line[length++] = '\n';
  WriteAsMuchAsTaken(STDERR_FILENO, line, length);
}

void WriteAsMuchAsTaken(int fd, const void* bytes, size_t count) {
  host::WriteWhileTaken(fd, bytes, count);
}

bool StandardOutputWrite(const char* bytes, size_t count) {
  const int error = host::WriteFull(STDOUT_FILENO, bytes, count);
  if (error == 0) return true;
  const char* reason = std::strerror(error);
  static const char Prefix[] = "deqov: write error: ";
  // The - 1 leaves out the terminating NUL.
  WriteAsMuchAsTaken(STDERR_FILENO, Prefix, sizeof Prefix - 1);
  WriteAsMuchAsTaken(STDERR_FILENO, reason, std::strlen(reason));
  WriteAsMuchAsTaken(STDERR_FILENO, "\n", 1);
  return false;
}
