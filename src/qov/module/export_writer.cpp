// qov export: the members as an archive that other tools read (tar, pax, ustar, zip, 7zip or
// cpio), written by libarchive to standard output or to a file. Part of the module; the command
// line is read in export_subcommand.cpp.

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/files.h"
#include "module/entry_points.h"
#include "module/module_host_services.h"
#include "module/program_services.h"
#include "services/member_paths.h"

namespace {

struct Format {
  int (*select)(struct archive*);
  const char* options;  // for archive_write_set_options(), or nullptr
  int recordBytes;      // the archive's length is a multiple of this, as its readers expect
};

// In the order of ExportFormatNames: "tar" is what GNU tar writes by default; "cpio" the POSIX
// format, as bsdtar names them.
const Format Formats[] = {
    {archive_write_set_format_gnutar, nullptr, 10240},
    {archive_write_set_format_pax, nullptr, 10240},
    {archive_write_set_format_ustar, nullptr, 10240},
    {archive_write_set_format_zip, "zip:hdrcharset=UTF-8", 1},
    {archive_write_set_format_7zip, nullptr, 1},
    {archive_write_set_format_cpio, nullptr, 512},
};
static_assert(sizeof Formats / sizeof Formats[0] == ExportFormatCount);

struct Compression {
  int (*add)(struct archive*);  // nullptr for none
  const char* module;           // the filter's name in archive_write_set_options()
};

// In the order of ExportCompressionNames.
const Compression Compressions[] = {
    {nullptr, nullptr},
    {archive_write_add_filter_gzip, "gzip"},
    {archive_write_add_filter_bzip2, "bzip2"},
    {archive_write_add_filter_xz, "xz"},
    {archive_write_add_filter_zstd, "zstd"},
};
static_assert(sizeof Compressions / sizeof Compressions[0] == ExportCompressionCount);

// The writer's options: the format's own, and what --store and --level ask of zip's and 7z's
// compression or of the filter's.
std::string WriterOptions(const ExportRequest& request) {
  const Format& format = Formats[request.format];
  std::string options = format.options != nullptr ? format.options : "";
  const auto add = [&options](const std::string& option) {
    if (!options.empty()) options += ',';
    options += option;
  };
  const bool zip = request.format == FindExportFormat("zip");
  const bool sevenZip = request.format == FindExportFormat("7zip");
  const std::string module = zip ? "zip" : sevenZip ? "7zip" : "";
  if (request.store && !module.empty()) add(module + ":compression=store");
  if (request.level >= 0) {
    const char* filter = Compressions[request.compression].module;
    const std::string owner = filter != nullptr ? filter : module;
    if (!owner.empty()) add(owner + ":compression-level=" + std::to_string(request.level));
  }
  return options;
}

// The padding of the output's end. A compressed output is not padded, as bsdtar leaves it: the
// records are whole inside, and zeros after a zstd or xz stream are an error to their readers.
int LastBlockBytes(const ExportRequest& request) {
  return Compressions[request.compression].add != nullptr ? 1 : Formats[request.format].recordBytes;
}

// Selects the format and the filter and sets the options; false, said, when this libarchive
// cannot.
bool SetUpWriter(struct archive* target, const ExportRequest& request) {
  const Format& format = Formats[request.format];
  if (format.select(target) != ARCHIVE_OK) {
    PlainError(_("cannot write the format: %s"), archive_error_string(target));
    return false;
  }
  const Compression& compression = Compressions[request.compression];
  // ARCHIVE_WARN: it would run an outside program, which an export does not rely on.
  if (compression.add != nullptr && compression.add(target) != ARCHIVE_OK) {
    PlainError(_("this libarchive cannot compress with %s"),
               ExportCompressionNames[request.compression]);
    return false;
  }
  const std::string options = WriterOptions(request);
  if (!options.empty() && archive_write_set_options(target, options.c_str()) != ARCHIVE_OK) {
    PlainError(_("cannot set the options %s: %s"), options.c_str(), archive_error_string(target));
    return false;
  }
  return true;
}

// Where the archive goes, and the first write that failed.
struct Output {
  OutputFile file;
  int error = 0;
};

// Writes of ten tar records, 100 KiB: a tenth of the system calls that writing record by record
// takes, and still a whole number of records (and of cpio's 512-byte blocks) before the last.
constexpr int WriteBytes = 10 * 10240;

la_ssize_t WriteOutput(struct archive*, void* data, const void* bytes, size_t count) {
  Output& output = *static_cast<Output*>(data);
  if (const int error = output.file.Write(bytes, count); error != 0) {
    if (output.error == 0) output.error = error;
    return -1;
  }
  return static_cast<la_ssize_t>(count);
}

std::string MemberLabel(const qov_entry& entry) {
  if (entry.name[0] != '\0') return Shown(entry.name);
  char label[32];
  std::snprintf(label, sizeof label, _("slot %u"), entry.slot);
  return label;
}

class Exporter {
 public:
  Exporter(const OpenArchive& source, struct archive* target, const FileAttributes& attributes)
      : source_(source),
        target_(target),
        attributes_(attributes),
        header_(archive_entry_new()),
        owner_(attributes.owner),
        group_(attributes.group) {}
  ~Exporter() { archive_entry_free(header_); }
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // False when the export cannot go on: the archive being written is lost (see lost()), or a
  // member's bytes could not be read after its header was written (said already).
  bool Member(const qov_entry& entry, const MemberPath& path) {
    if ((entry.flags & QOV_ENTRY_HUGE_COUNT) != 0) {
      Error(source_.path(), _("%s: not exported: offset or size of 2 GiB or more"),
            MemberLabel(entry).c_str());
      return true;
    }
    for (const std::string& folder : EnclosingFolders(path.path)) {
      if (!folders_.insert(folder).second) continue;
      if (Header(folder, AE_IFDIR, 0755, 0) == Written::Lost) return false;
    }
    const uint32_t size = entry.held < entry.data_size ? entry.held : entry.data_size;
    switch (Header(path.path, AE_IFREG, 0644, size)) {
      case Written::Lost:
        return false;
      case Written::Refused:
        return true;
      case Written::Done:
        break;
    }
    WarnAboutName(entry, path);
    if (verbose_) VerboseLine(path.path, toStandardOutput_);
    bool written = true;
    const Failure read =
        StreamMember(source_, entry, [this, &written](const void* bytes, size_t count) {
          written = archive_write_data(target_, bytes, count) >= 0;
          return written;
        });
    if (read) {
      // The header promised bytes that cannot be had: the rest of the archive would be wrong.
      Error(source_.path(), _("%s: cannot read: %s"), MemberLabel(entry).c_str(),
            FailureText(read).c_str());
      return false;
    }
    if (!written) {
      lost_ = true;
      return false;
    }
    if (size < entry.data_size) {
      Warning(source_.path(),
              _("%s: cut short: the archive holds %lu of its %lu bytes, exported as they are"),
              MemberLabel(entry).c_str(), static_cast<unsigned long>(size),
              static_cast<unsigned long>(entry.data_size));
    }
    return true;
  }

  bool lost() const { return lost_; }

  // -v: each member's path once its header is written, on standard error when the export goes
  // to standard output.
  void TellEachMember(bool toStandardOutput) {
    verbose_ = true;
    toStandardOutput_ = toStandardOutput;
  }

 private:
  enum class Written { Done, Refused, Lost };

  // Refused: the format cannot hold this entry (said), the archive goes on without it.
  Written Header(const std::string& path, unsigned type, unsigned mode, uint32_t size) {
    archive_entry_clear(header_);
    archive_entry_copy_pathname(header_, path.c_str());
    archive_entry_set_filetype(header_, type);
    archive_entry_set_perm(header_, mode);
    archive_entry_set_size(header_, size);
    archive_entry_set_mtime(header_, attributes_.modified, 0);
    archive_entry_set_uid(header_, owner_);
    archive_entry_set_gid(header_, group_);
    int status = archive_write_header(target_, header_);
    if (status == ARCHIVE_FAILED && (owner_ != 0 || group_ != 0)) {
      // An owner or group beyond what the format can hold (ustar and cpio have small fields).
      owner_ = group_ = 0;
      archive_entry_set_uid(header_, 0);
      archive_entry_set_gid(header_, 0);
      status = archive_write_header(target_, header_);
      if (status == ARCHIVE_OK || status == ARCHIVE_WARN) {
        Warning(source_.path(), _("its owner or group does not fit the format; written as 0"));
      }
    }
    if (status == ARCHIVE_OK) return Written::Done;
    if (status == ARCHIVE_WARN) {
      Warning(source_.path(), "%s: %s", Shown(path).c_str(), archive_error_string(target_));
      return Written::Done;
    }
    if (status == ARCHIVE_FAILED) {
      Error(source_.path(), _("%s: not exported: %s"), Shown(path).c_str(),
            archive_error_string(target_));
      return Written::Refused;
    }
    lost_ = true;
    return Written::Lost;
  }

  void WarnAboutName(const qov_entry& entry, const MemberPath& path) {
    const std::string label = MemberLabel(entry), shown = Shown(path.path);
    if ((path.changes & PathMadeSafe) != 0) {
      Warning(source_.path(), _("%s: the name would leave the folder; exported as %s"),
              label.c_str(), shown.c_str());
    } else if ((path.changes & PathNoName) != 0) {
      Warning(source_.path(), _("%s: the member has no name; exported as %s"), label.c_str(),
              shown.c_str());
    } else if ((path.changes & PathRenamed) != 0) {
      Warning(source_.path(), _("%s: an earlier member or folder has the name; exported as %s"),
              label.c_str(), shown.c_str());
    }
  }

  const OpenArchive& source_;
  struct archive* target_;
  const FileAttributes& attributes_;
  struct archive_entry* header_;
  uint32_t owner_, group_;
  std::set<std::string> folders_;
  bool lost_ = false;
  bool verbose_ = false, toStandardOutput_ = false;
};

// Opens the output; false when it cannot be written, said already.
bool OpenOutput(const OpenArchive& source, const char* path, Output& output) {
  if (!output.file.Open(path != nullptr ? path : "-", source,
                        _("cannot write: it is the archive being exported"))) {
    return false;
  }
  if (output.file.SharesStandardOutput() && host::IsTerminal(StandardOutput)) {
    PlainError(_("refusing to write an archive to a terminal (use -o FILE or a pipe)"));
    return false;
  }
  return true;
}

void ReportLostOutput(struct archive* target, const Output& output) {
  if (output.error != 0) {
    output.file.ReportWriteFailure(output.error);
  } else {
    const char* text = archive_error_string(target);
    PlainError("%s", text != nullptr ? text : _("the archive cannot be written"));
  }
}

int Export(const ExportRequest& request) {
  Output output;

  OpenArchive source;
  if (!source.OpenForReading(request.archive, request.codepage, request.anyFile))
    return RunStatus();
  FileAttributes attributes;
  if (const int error = AttributesOf(source.path(), attributes); error != 0) {
    Error(source.path(), _("cannot open: %s"), ErrorText(error));
    return RunStatus();
  }
  if (!OpenOutput(source, request.output, output)) return RunStatus();

  const std::vector<MemberPath> paths = MemberPaths(source.entries());

  // Only names beyond ASCII need the UTF-8 locale, which costs a few files to load.
  std::optional<Utf8Characters> utf8;
  for (const MemberPath& path : paths) {
    for (const char c : path.path) {
      if (static_cast<unsigned char>(c) >= 0x80 && !utf8) utf8.emplace();
    }
  }
  struct archive* target = archive_write_new();
  if (!SetUpWriter(target, request)) {
    archive_write_free(target);
    return RunStatus();
  }
  bool complete =
      archive_write_set_bytes_per_block(target, WriteBytes) == ARCHIVE_OK &&
      archive_write_set_bytes_in_last_block(target, LastBlockBytes(request)) == ARCHIVE_OK &&
      archive_write_open2(target, &output, nullptr, WriteOutput, nullptr, nullptr) == ARCHIVE_OK;
  bool lost = !complete;
  {
    Exporter exporter(source, target, attributes);
    if (request.verbose) exporter.TellEachMember(output.file.SharesStandardOutput());
    for (size_t i = 0; complete && i < paths.size(); ++i) {
      complete = exporter.Member(source.entries()[i], paths[i]);
    }
    lost = lost || exporter.lost();
  }
  if (complete) lost = !(complete = archive_write_close(target) == ARCHIVE_OK);
  if (lost) ReportLostOutput(target, output);
  archive_write_free(target);
  if (complete) output.file.Finish();
  return RunStatus();
}

}  // namespace

extern "C" int qov_export(const ExportRequest* request) {
  return Export(*request);
}
