#pragma once
// A file that the user names for a command's output, taken the way a shell redirection takes
// it. "-" is standard output. A regular file, or a name that is not there yet, is written under
// a temporary name in its folder and takes the name only once complete, with the permissions
// of the file it replaces; a symbolic link leads to its target, which is taken the same way; a
// FIFO, a device or a socket is opened and written to as it is; a folder is refused. A regular
// file that the user may not write is refused as well (root may write any).

#include <cstddef>
#include <string>

#include "services/new_files.h"

class OpenArchive;

// For a command whose output is standard output: false, said ("standard output is closed"),
// when the run began with it closed, for then it writes into /dev/null.
bool RequireStandardOutput();

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // a regular file not finished is removed, its old self left in place
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens where `path` leads. `source` is the archive being read, which the output must not
  // replace: `sameFile` is what is said when it would. Says why on failure ("qov: PATH: ...")
  // and gives false.
  bool Open(const std::string& path, const OpenArchive& source, const char* sameFile);

  // Whether the output goes where standard output goes: "-", or a name of the same file, pipe
  // or terminal (/dev/stdout), where nothing else may be written meanwhile.
  bool SharesStandardOutput() const { return toStandardOutput_ || sharesStandardOutput_; }
  // Gives 0 or the error.
  int Write(const void* bytes, size_t count);
  // Says that a write failed with `error`, in words that name the output.
  void ReportWriteFailure(int error) const;
  // Puts a regular file in place under its name; says why when it cannot and gives false.
  bool Finish();

 private:
  bool OpenRegular(const std::string& target, unsigned permissions, const OpenArchive& source,
                   const char* sameFile);

  std::string path_;
  bool toStandardOutput_ = false;
  bool sharesStandardOutput_ = false;
  int fd_ = -1;  // of a FIFO, a device or a socket
  Folder folder_;
  NewFile file_;
  bool regular_ = false;
};
