#pragma once
// What qov hands the modules of export and mount. export.so holds the code that needs
// libarchive (qov_describe and qov_export), mount.so the code that needs libfuse3 (qov_mount);
// each is loaded only when its entry points are called, so that no other command pays for
// loading their libraries. qov reads the command line; a module does the work, with qov's own
// messages, run status and files, which it takes from the program.

#include <cstddef>
#include <string_view>

// --format's values, in the order of the module's table of writers.
inline constexpr const char* ExportFormatNames[] = {"tar", "pax", "ustar", "zip", "7zip", "cpio"};
inline constexpr size_t ExportFormatCount = sizeof ExportFormatNames / sizeof ExportFormatNames[0];

// The place of `name` in ExportFormatNames, or ExportFormatCount when it is none of them; "7z"
// is a name of 7zip.
constexpr size_t FindExportFormat(std::string_view name) {
  if (name == "7z") name = "7zip";
  size_t format = 0;
  while (format < ExportFormatCount && name != ExportFormatNames[format]) ++format;
  return format;
}

// --compression's values, the filters of libarchive that a tar or cpio export goes through.
inline constexpr const char* ExportCompressionNames[] = {"none", "gzip", "bzip2", "xz", "zstd"};
inline constexpr size_t ExportCompressionCount =
    sizeof ExportCompressionNames / sizeof ExportCompressionNames[0];

constexpr size_t FindExportCompression(std::string_view name) {
  size_t compression = 0;
  while (compression < ExportCompressionCount && name != ExportCompressionNames[compression]) {
    ++compression;
  }
  return compression;
}

struct ExportRequest {
  const char* archive;
  const char* codepage;  // nullptr: CP866; GuessedCodePage: the one guessed from the names
  size_t format;         // in ExportFormatNames
  const char* output;    // nullptr or "-": standard output
  bool anyFile;          // --force: read the file even if it is no QOV archive
  bool verbose;          // -v: each member's path is told as it is written
  size_t compression;    // in ExportCompressionNames: the filter of a tar or cpio export
  int level;             // 0 to 9: of the compression, or of zip's and 7z's own; -1 default
  bool store;            // --store: zip and 7z members stored uncompressed
};

struct MountRequest {
  const char* archive;
  const char* mountpoint;
  const char* codepage;     // nullptr: CP866
  const char* fuseOptions;  // the -o options that are libfuse's, comma-separated; "" for none
  bool foreground;
  bool anyFile;  // --force: mount the file even if it is no QOV archive
  long owner;    // -o uid=: every file's owner; -1 for the archive's
  long group;    // -o gid=: every file's group; -1 for the archive's
  int umask;     // -o umask=: mode bits taken from every file and folder; 0 for none
};

// The modules' entry points, one per command: each gives the run's exit status.
extern "C" {
// What the file at `path` looks like to libarchive ("a POSIX tar archive"), translated, in
// `text`: 1 when it knows the file, else 0. Says nothing and leaves the run status alone.
int qov_describe(const char* path, char* text, size_t size);
int qov_export(const ExportRequest* request);
int qov_mount(const MountRequest* request);
}
