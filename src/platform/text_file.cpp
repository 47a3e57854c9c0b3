/*
 * Gathers a text's bytes in a fixed buffer and hands them to the file whenever it fills.
 * CreateText starts with an empty buffer, WriteLine passes its bytes through Put, and CloseText
 * writes what is left. Between calls the buffer has room for at least one more byte.
 */
#include "platform/text_file.h"

#include "host/files.h"

namespace {

// Hands the buffer on. A device may take fewer bytes than given; a disk file may not. Gives the
// ErrorCode of a failure, or 0.
ErrorCode Flush(TextFile& text) {
  const int error = text.file.isDisk
                        ? host::WriteFull(text.file.handle, text.buffer, text.buffered)
                        : host::WriteWhileTaken(text.file.handle, text.buffer, text.buffered);
  text.buffered = 0;
  return error != 0 ? ErrorCodeOf(error, Operation::Write) : 0;
}

void Put(TextFile& text, uint8_t byte, CheckSite site) {
  text.buffer[text.buffered++] = byte;
  if (text.buffered == TextBufferSize) {
    if (ErrorCode code = Flush(text)) FailRun(code, site);
  }
}

}  // namespace

void BindName(TextFile& text, const Text& name, CheckSite site) {
  BindName(text.file, name, site);
}

void CreateText(TextFile& text, const BlockFile& beingRead, CheckSite site) {
  CreateOrTruncate(text.file, beingRead, site);
  text.buffered = 0;
}

void WriteLine(TextFile& text, const uint8_t* bytes, size_t count, CheckSite site) {
  for (size_t i = 0; i < count; ++i) Put(text, bytes[i], site);
  Put(text, '\r', site);
  Put(text, '\n', site);
  // The line feed may just have filled the buffer; Put has then emptied it and nothing is left to
  // send.
  if (!text.file.isDisk && text.buffered > 0) {
    if (ErrorCode code = Flush(text)) FailRun(code, site);
  }
}

void CloseText(TextFile& text, CheckSite site) {
  const ErrorCode flushed = Flush(text);
  const ErrorCode closed = CloseReporting(text.file);
  // Both steps have run by now; when both failed, the error of the close is the one reported.
  if (closed != 0) FailRun(closed, site);
  if (flushed != 0) FailRun(flushed, site);
}
