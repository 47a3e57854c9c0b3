#pragma once
// An archive opened through libqov for one run of a subcommand, with its failures reported in
// qov's words.

#include <qov.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/library_status.h"

// The --charset that asks for the code page guessed from the names, the default of list, test
// and extract.
inline constexpr const char* GuessedCodePage = "auto";

class OpenArchive {
 public:
  OpenArchive() = default;
  ~OpenArchive();
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;

  // Opens `path` for reading, its names in `codepage` (nullptr: CP866; GuessedCodePage: the
  // code page libqov guesses from them), and reads its members.
  // On failure says why ("qov: PATH: ...") and gives false. A file that is no QOV archive is
  // refused unless `anyFile` (--force, for a damaged archive).
  bool OpenForReading(const std::string& path, const char* codepage, bool anyFile);

  // Why the last open failed, as said: a word that stays ("cannot-open", "terminal",
  // "too-large", "not-archive", "unknown-codepage", "cannot-read") and the message's text.
  // Empty while none has.
  const std::string& failureCode() const { return failureCode_; }
  const std::string& failureText() const { return failureText_; }
  // Says that reading the open archive failed ("qov: PATH: TEXT"), and keeps it as the failure.
  void FailReading(const std::string& text);

  // From now on OpenForReading takes "-" for standard input, and reads a pipe or a FIFO to its
  // end first (list, test and extract; export and mount need a file of their own).
  void AcceptStreams() { streams_ = true; }
  // From now on OpenForReading counts the members and reads none of them, for a caller that
  // reads them its own way (test, through libqov's check): entries() stays empty.
  void CountMembersOnly() { countOnly_ = true; }

  // Opens `path` for adding; a missing archive is made by the first add.
  bool OpenForUpdate(const std::string& path, const char* codepage, bool anyFile);

  qov_archive* handle() const { return handle_; }
  const std::string& path() const { return path_; }
  const std::vector<qov_entry>& entries() const { return entries_; }
  // How many members the Directory has, read or not.
  size_t memberCount() const { return memberCount_; }
  // The code page of the names, as asked for or guessed; how sure the guess is (0 to 100, 100
  // for one asked for); and whether it was guessed.
  const std::string& codepage() const { return codepage_; }
  unsigned confidence() const { return confidence_; }
  bool guessed() const { return guessed_; }

  // Why the member's name cannot be extracted: QOV_FLAW_... bits, 0 when it can.
  unsigned NameFlaws(const qov_entry& entry) const;

  // A failed library call on this archive, and its text.
  Failure FailureOf(int status) const;
  std::string FailureText(int status) const;

  // Whether the open archive is the file `fd` has open; false when unknown.
  bool IsFile(int fd) const;
  // Whether `dev` and `ino` name the archive's file.
  bool IsFile(uint64_t dev, uint64_t ino) const;
  // Whether `name` in the open `folder` is the archive's file (a link is not followed).
  bool IsFileNamed(int folder, const std::string& name) const;

 private:
  bool Open(const std::string& path, const char* codepage, unsigned flags, bool anyFile);
  bool LoadEntries();
  bool OpenForReadingAtOffsets(const std::string& path);
  // Says "qov: PATH: TEXT" and keeps the failure; gives false.
  bool Refuse(const char* code, const std::string& text);

  qov_archive* handle_ = nullptr;
  std::string path_;
  std::string failureCode_, failureText_;
  std::vector<qov_entry> entries_;
  std::string codepage_ = "CP866";
  unsigned confidence_ = 100;
  bool guessed_ = false;
  int fd_ = -1;
  uint64_t dev_ = 0, ino_ = 0;
  bool identified_ = false;
  bool streams_ = false;
  bool countOnly_ = false;
  size_t memberCount_ = 0;
  bool copied_ = false;  // the archive came as a stream, and fd_ is a copy of it
};
