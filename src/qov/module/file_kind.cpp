// What a file that is no QOV archive is instead, as far as libarchive's readers can tell: the
// message that refuses it then says what it looks like. Part of the module.

#include <archive.h>

#include <cstdio>
#include <string>

#include "module/entry_points.h"
#include "module/program_services.h"

namespace {

// The readers asked: those of the formats people keep files in, and no reader that takes any
// text for its format.
void SupportKnownFormats(struct archive* reader) {
  archive_read_support_filter_gzip(reader);
  archive_read_support_filter_bzip2(reader);
  archive_read_support_filter_xz(reader);
  archive_read_support_filter_lzip(reader);
  archive_read_support_filter_compress(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_format_zip(reader);
  archive_read_support_format_7zip(reader);
  archive_read_support_format_cpio(reader);
  archive_read_support_format_ar(reader);
  archive_read_support_format_iso9660(reader);
  archive_read_support_format_cab(reader);
  archive_read_support_format_lha(reader);
  archive_read_support_format_rar(reader);
  archive_read_support_format_rar5(reader);
}

const char* FormatPhrase(int format) {
  switch (format) {
    case ARCHIVE_FORMAT_TAR_USTAR:
    case ARCHIVE_FORMAT_TAR_PAX_INTERCHANGE:
    case ARCHIVE_FORMAT_TAR_PAX_RESTRICTED:
      return _("a POSIX tar archive");
    case ARCHIVE_FORMAT_TAR_GNUTAR:
      return _("a GNU tar archive");
    case ARCHIVE_FORMAT_ZIP:
      return _("a zip archive");
    case ARCHIVE_FORMAT_7ZIP:
      return _("a 7z archive");
    case ARCHIVE_FORMAT_ISO9660:
      return _("an ISO 9660 image");
    case ARCHIVE_FORMAT_CAB:
      return _("a cabinet archive");
    case ARCHIVE_FORMAT_LHA:
      return _("an LHA archive");
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return _("a RAR archive");
    default:
      break;
  }
  switch (format & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_TAR:
      return _("a tar archive");
    case ARCHIVE_FORMAT_CPIO:
      return _("a cpio archive");
    case ARCHIVE_FORMAT_AR:
      return _("an ar archive");
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int qov_describe(const char* path, char* text, size_t size) {
  struct archive* reader = archive_read_new();
  if (reader == nullptr) return 0;
  SupportKnownFormats(reader);
  std::string phrase;
  struct archive_entry* entry = nullptr;
  if (archive_read_open_filename(reader, path, 10240) == ARCHIVE_OK) {
    const bool headerRead = archive_read_next_header(reader, &entry) == ARCHIVE_OK;
    const char* format = headerRead ? FormatPhrase(archive_format(reader)) : nullptr;
    if (format != nullptr) phrase = format;
    // Filter 0 is the one the file's bytes went through last; "none" is always there too.
    if (archive_filter_count(reader) > 1) {
      const char* filter = archive_filter_name(reader, 0);
      char compressed[128];
      if (phrase.empty()) {
        std::snprintf(compressed, sizeof compressed, _("data compressed with %s"), filter);
      } else {
        std::snprintf(compressed, sizeof compressed, _("%s compressed with %s"), phrase.c_str(),
                      filter);
      }
      phrase = compressed;
    }
  }
  archive_read_free(reader);
  if (phrase.empty()) return 0;
  std::snprintf(text, size, "%s", phrase.c_str());
  return 1;
}
