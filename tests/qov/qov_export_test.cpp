// qov export, read by the tools people use: GNU tar and bsdtar list and extract the tar
// formats, GNU cpio and bsdtar the cpio, Debian's unzip and python3's zipfile the zip, 7z the
// 7zip; every file they extract is compared with cmp against what deqov -e restores from the
// same archive. Then the names made safe, the members cut short and the errors.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "member_sources.h"
#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// 2001-09-09 01:46:40 UTC, the archive's modification time in these tests.
constexpr time_t ArchiveTime = 1000000000;

// The readers convert names to the locale's character set; the names are UTF-8.
const RunOptions Utf8 = Environment({"LC_ALL=C.UTF-8"});

// Sets the access and the modification time alike. The assertion ends this helper but not its
// caller.
void SetTime(const std::string& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The regular files below `root`, as paths relative to it, sorted; folders are walked.
void CollectFiles(const std::string& root, const std::string& relative,
                  std::vector<std::string>& files) {
  // A folder that cannot be opened adds no files, so the comparison of the lists shows the lack.
  DIR* dir = opendir((root + "/" + relative).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Following these two entries would walk the same folders without end.
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    // lstat does not follow links, so a link to a folder is listed as an entry and not walked
    // into.
    if (lstat((root + "/" + path).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      CollectFiles(root, path, files);
    } else {
      files.push_back(path);
    }
  }
  closedir(dir);
}

// readdir gives entries in no fixed order; sorting makes the list comparable with RestoredPaths(),
// which is sorted in the same way.
std::vector<std::string> Files(const std::string& root) {
  std::vector<std::string> files;
  CollectFiles(root, "", files);
  std::sort(files.begin(), files.end());
  return files;
}

// How one reader extracts FILE into the folder DIR.
struct Reader {
  const char* program;
  // A plain function pointer is enough, because the lambdas below capture nothing.
  std::vector<std::string> (*arguments)(const std::string& file, const std::string& dir);
  bool keepsModeAndTime;  // restores each file's mode and modification time
};

// Builds one archive for each test and keeps what deqov restores from it as the reference. A test
// exports the archive into work_ and hands the output to ExpectReaderRestores, which extracts it
// with an outside tool and compares the result with that reference.
class ExportFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = MemberSources(3 * 1024 * 1024 + 123, 5000);
    // Fills the folders and sets archive_. The wrapper is needed because a failed assertion in a
    // helper returns from the helper alone, and SetUp would go on with a half-built archive.
    ASSERT_NO_FATAL_FAILURE(BuildAndRestore(sources_, source_, restored_, archive_));
    // What deqov itself restores is what every reader must extract.
    for (const MemberSource& file : sources_) {
      // This ties the reference to the source bytes, so that a later match with restored_ is also
      // a match with what went into the archive.
      ASSERT_EQ(ReadFile(restored_ / file.restored), file.bytes) << file.restored;
    }
    // Set after the build, which would otherwise leave the current time on the file. The exports
    // take their members' time from it.
    SetTime(archive_, ArchiveTime);
  }

  std::vector<std::string> RestoredPaths() const {
    std::vector<std::string> paths;
    for (const MemberSource& file : sources_) paths.push_back(file.restored);
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  // `reader` extracts from `file` every file and only those that deqov restores, with their
  // bytes, compared by cmp; with `modeAndTime` also mode 0644 and the archive's time.
  void ExpectReaderRestores(const Reader& reader, const std::string& file, bool modeAndTime) {
    // A missing reader fails the test instead of skipping it, so a format cannot go unread without
    // notice.
    if (!HaveTool(reader.program)) {
      ADD_FAILURE() << reader.program << " is not installed (.ci/packages.d/export-mount)";
      return;
    }
    // A fresh folder per reader, so files left by an earlier one cannot pass for its own.
    ScratchDir into;
    // The reader also runs inside the target folder. GNU cpio depends on that, as its arguments
    // name no folder to extract into.
    const RunResult read =
        RunOnPath(reader.program, reader.arguments(file, into.path()), into.path(), Utf8);
    ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
    // Equal lists mean that no file is missing and none is extra. Folders are not in them. It is
    // an assertion, since comparing contents makes no sense when the sets differ.
    ASSERT_EQ(Files(into.path()), RestoredPaths());
    for (const std::string& path : RestoredPaths()) {
      const RunResult compare =
          RunOnPath("cmp", {into / path, restored_ / path}, into.path(), Utf8);
      EXPECT_EQ(compare.exitCode, 0) << path << ": " << compare.out << compare.err;
      if (!modeAndTime) continue;
      struct stat info;
      ASSERT_EQ(stat((into / path).c_str(), &info), 0) << path;
      // The mask keeps the set-user-id, set-group-id and sticky bits too, so a stray one of those
      // would show.
      EXPECT_EQ(info.st_mode & 07777, 0644u) << path;
      EXPECT_EQ(info.st_mtime, ArchiveTime) << path;
    }
  }

  // source_ holds the files the archive is built from, restored_ what deqov gives back, and work_
  // the exports, where several tests also check that nothing else is left.
  ScratchDir source_, restored_, work_;
  std::vector<MemberSource> sources_;
  // The path of the archive, filled by BuildAndRestore.
  std::string archive_;
};

// No option names the compression: tar finds it from the content of the file, so the same
// arguments serve the compressed outputs of the suffix test.
const Reader GnuTar = {"tar",
                       [](const std::string& f, const std::string& d) -> std::vector<std::string> {
                         return {"-xf", f, "-C", d};
                       },
                       true};
const Reader Bsdtar = {"bsdtar",
                       [](const std::string& f, const std::string& d) -> std::vector<std::string> {
                         return {"-xf", f, "-C", d};
                       },
                       true};
// cpio takes no target folder and so leaves that parameter unnamed. -d makes the folders that the
// members need, -m keeps their times, and --quiet drops the count of blocks.
const Reader GnuCpio = {"cpio",
                        [](const std::string& f, const std::string&) -> std::vector<std::string> {
                          return {"-idm", "--quiet", "-F", f};
                        },
                        true};
const Reader Unzip = {"unzip",
                      [](const std::string& f, const std::string& d) -> std::vector<std::string> {
                        return {"-q", f, "-d", d};
                      },
                      true};
// Python's zipfile extracts the bytes but restores neither mode nor time, hence the false.
const Reader PythonZipfile = {
    "python3",
    [](const std::string& f, const std::string& d) -> std::vector<std::string> {
      return {"-m", "zipfile", "-e", f, d};
    },
    false};
// The folder has to be joined to -o without a space, as 7z reads it from the same argument.
const Reader SevenZip = {
    "7z",
    [](const std::string& f, const std::string& d) -> std::vector<std::string> {
      return {"x", "-bd", "-o" + d, f};
    },
    false};

// tarfile.open finds the compression itself. This reader serves the suffix test, which checks
// neither mode nor time.
const Reader PythonTarfile = {
    "python3",
    [](const std::string& f, const std::string& d) -> std::vector<std::string> {
      return {"-c", "import sys, tarfile; tarfile.open(sys.argv[1]).extractall(sys.argv[2])", f, d};
    },
    true};

struct FormatRow {
  const char* format;
  std::vector<const Reader*> readers;
};

// Except for 7zip, two independent readers check each format, so an output that suits the quirks
// of a single tool is not enough.
const FormatRow FormatRows[] = {
    {"tar", {&GnuTar, &Bsdtar}},   {"pax", {&GnuTar, &Bsdtar}},       {"ustar", {&GnuTar, &Bsdtar}},
    {"cpio", {&GnuCpio, &Bsdtar}}, {"zip", {&Unzip, &PythonZipfile}}, {"7zip", {&SevenZip}},
};

TEST_F(ExportFixture, EveryReaderExtractsWhatDeqovRestores) {
  for (const FormatRow& row : FormatRows) {
    SCOPED_TRACE(row.format);
    // The format is given by name in this test, so suffixes such as ".ustar" and ".7zip" need not
    // mean anything to qov.
    const std::string file = work_ / (std::string("out.") + row.format);
    const RunResult run =
        RunQov({"export", "--format", row.format, "-o", file, archive_}, work_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // Sound members with harmless names give no warning at all.
    EXPECT_EQ(run.err, "");
    for (const Reader* reader : row.readers) {
      SCOPED_TRACE(reader->program);
      ExpectReaderRestores(*reader, file, reader->keepsModeAndTime);
    }
  }
}

// One command line and what must come of it. The magic shows the format or compression really
// written, which a tolerant reader alone would not prove.
struct SuffixRow {
  std::vector<std::string> options;  // before -o FILE
  const char* file;
  std::string magic;  // bytes of the output, in hex, at its start or at 257 for a tar
  std::vector<const Reader*> readers;
};

// Without --format the output's name tells the format and the compression; each output is read
// back by the tools that read it, and extracts what deqov restores.
TEST_F(ExportFixture, TheOutputsNameTellsTheFormatAndTheCompression) {
  const std::string pax = "75 73 74 61 72 00";  // "ustar" and NUL at 257: POSIX, not GNU tar
  const std::string gzip = "1F 8B 08", bzip2 = "42 5A 68", xz = "FD 37 7A 58 5A 00",
                    zstd = "28 B5 2F FD", zip = "50 4B 03 04", sevenZip = "37 7A BC AF 27 1C";
  // Several rows set an option against the suffix, and the option wins: "--format 7z" writes a 7z
  // into out.zip, and "--compression none" leaves out.tar.gz plain. Case does not matter, as
  // out.TGZ shows. The name "out" has no suffix and gets the default tar format. Giving gzip
  // twice, by -z and --gzip, is no conflict.
  const SuffixRow rows[] = {
      {{}, "out.tar", pax, {&GnuTar, &Bsdtar, &PythonTarfile}},
      {{}, "out.tar.gz", gzip, {&GnuTar, &Bsdtar, &PythonTarfile}},
      {{}, "out.TGZ", gzip, {&GnuTar}},
      {{}, "out.tar.bz2", bzip2, {&GnuTar, &Bsdtar, &PythonTarfile}},
      {{}, "out.tar.xz", xz, {&GnuTar, &Bsdtar, &PythonTarfile}},
      {{}, "out.tar.zst", zstd, {&GnuTar, &Bsdtar}},
      {{}, "out.zip", zip, {&Unzip, &PythonZipfile, &SevenZip}},
      {{}, "out.7z", sevenZip, {&SevenZip, &Bsdtar}},
      {{}, "out.cpio", "30 37 30 37 30 37", {&GnuCpio, &Bsdtar}},
      {{"--format", "7z"}, "out.zip", sevenZip, {&SevenZip}},
      {{"--format", "tar", "-z"}, "out.bin", gzip, {&GnuTar, &PythonTarfile}},
      {{"-j"}, "out.tar", bzip2, {&Bsdtar}},
      {{"-J", "--level", "1"}, "out", xz, {&GnuTar}},
      {{"--zstd"}, "out.cpio", zstd, {&Bsdtar}},
      {{"--compression", "none"}, "out.tar.gz", pax, {&GnuTar}},
      {{"--store"}, "out.zip", zip, {&Unzip, &PythonZipfile}},
      {{"--level", "9"}, "out.7z", sevenZip, {&SevenZip}},
      {{}, "out.cpio.gz", gzip, {&Bsdtar}},
      {{"--format", "pax"}, "out.rar", pax, {&GnuTar}},
      {{"-z", "--gzip"}, "out.tar", gzip, {&GnuTar}},
  };
  for (const SuffixRow& row : rows) {
    // Many rows share a file name, so the first option is added to tell them apart in a failure.
    SCOPED_TRACE(std::string(row.file) + (row.options.empty() ? "" : " " + row.options[0]));
    const std::string file = work_ / row.file;
    std::vector<std::string> arguments{"export"};
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.insert(arguments.end(), {"-o", file, archive_});
    const RunResult run = RunQov(arguments, work_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string magic = Hex(row.magic);
    // A plain tar has its magic at offset 257 of the header, the other outputs at 0. Both sides
    // are turned into hex to keep a failure readable.
    EXPECT_EQ(ToHex(ReadRange(file, row.magic == pax ? 257 : 0, magic.size())), ToHex(magic));
    for (const Reader* reader : row.readers) {
      SCOPED_TRACE(reader->program);
      ExpectReaderRestores(*reader, file, false);
    }
    // Names such as out.tar and out.zip come up in several rows; without the removal a later row
    // could pass on the file of an earlier one.
    std::remove(file.c_str());
  }
}

// --store writes zip and 7z members as they are: zipfile sees them stored, 7z copied; without
// it they are compressed.
TEST_F(ExportFixture, StoreLeavesZipAnd7zMembersUncompressed) {
  // Collects the distinct methods of the members. Folders are left out, because they have no data
  // to compress and would blur the answer.
  const std::string zipMethods =
      "import sys, zipfile; print(sorted({i.compress_type for i in "
      "zipfile.ZipFile(sys.argv[1]).infolist() if not i.is_dir()}))";
  for (const bool store : {true, false}) {
    SCOPED_TRACE(store ? "--store" : "compressed");
    std::vector<std::string> zipArguments{"export", "-o", "out.zip", archive_};
    std::vector<std::string> sevenArguments{"export", "-o", "out.7z", archive_};
    if (store) {
      // Inserted right after "export", ahead of -o and the operand.
      zipArguments.insert(zipArguments.begin() + 1, "--store");
      sevenArguments.insert(sevenArguments.begin() + 1, "--store");
    }
    ASSERT_EQ(RunQov(zipArguments, work_.path()).exitCode, 0);
    ASSERT_EQ(RunQov(sevenArguments, work_.path()).exitCode, 0);
    const RunResult methods = RunOnPath("python3", {"-c", zipMethods, "out.zip"}, work_.path());
    // A list of one number means that all the files share the method; a mixture would print two.
    EXPECT_EQ(methods.out, store ? "[0]\n" : "[8]\n");  // ZIP_STORED, ZIP_DEFLATED
    const RunResult listing = RunOnPath("7z", {"l", "-slt", "out.7z"}, work_.path(), Utf8);
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    // Both checks turn with "store": stored members must show Copy and no LZMA, compressed ones
    // LZMA and no Copy. The first text also matches LZMA2.
    EXPECT_EQ(listing.out.find("Method = LZMA") == std::string::npos, store) << listing.out;
    EXPECT_EQ(listing.out.find("Method = Copy") != std::string::npos, store) << listing.out;
  }
}

TEST_F(ExportFixture, TheTarFormatsListTheMembersAndTheirFoldersInOrder) {
  // A folder comes once, right before the first member inside it: SUB/ precedes SUB/N1.TXT, and
  // SUB/DEEP/ is added when B.T needs it.
  const std::string listing =
      "HELLO.TXT\nEMPTY.DAT\nBIG.BIN\nSUB/\nSUB/N1.TXT\nSUB/DEEP/\nSUB/DEEP/B.T\nпривет.TXT\n";
  for (const char* format : {"tar", "pax", "ustar"}) {
    SCOPED_TRACE(format);
    const RunResult run =
        RunQov({"export", "--format", format, "-o", "out", archive_}, work_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Both tools must agree on the names and on the order, including the Cyrillic one, which has
    // to be decoded as UTF-8.
    for (const char* lister : {"tar", "bsdtar"}) {
      SCOPED_TRACE(lister);
      const RunResult list = RunOnPath(lister, {"-tf", "out"}, work_.path(), Utf8);
      EXPECT_EQ(list.exitCode, 0) << list.err;
      EXPECT_EQ(list.out, listing);
    }
    // Owner and group as numbers, mode and time as given to every member.
    const RunResult verbose = RunOnPath("tar", {"--numeric-owner", "-tvf", "out", "HELLO.TXT"},
                                        work_.path(), Environment({"LC_ALL=C.UTF-8", "TZ=UTC"}));
    struct stat info;
    // The owner and group expected are those of the archive file itself, so the test does not
    // depend on who runs it.
    ASSERT_EQ(stat(archive_.c_str(), &info), 0);
    std::vector<std::string> fields;
    // tar pads its columns with a varying number of spaces. Splitting at every space or newline
    // gives empty pieces between them, and these are dropped by the check end > start. Where no
    // separator is left, the end of the text closes the last field.
    for (size_t start = 0, end; start < verbose.out.size(); start = end + 1) {
      end = verbose.out.find_first_of(" \n", start);
      if (end == std::string::npos) end = verbose.out.size();
      if (end > start) fields.push_back(verbose.out.substr(start, end - start));
    }
    // tar prints hours and minutes, so the 40 seconds of the time do not show. TZ=UTC above keeps
    // the date from depending on the machine.
    EXPECT_EQ(fields,
              (std::vector<std::string>{
                  "-rw-r--r--", std::to_string(info.st_uid) + "/" + std::to_string(info.st_gid),
                  "13", "2001-09-09", "01:46", "HELLO.TXT"}));
  }
}

TEST_F(ExportFixture, ZipNamesCarryTheUtf8Flag) {
  // The format is joined with an equals sign here, the other way to give a long option its value.
  const RunResult run = RunQov({"export", "--format=zip", "-o", "out.zip", archive_}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Bit 11 of the general purpose flags: the name is UTF-8, which only a name beyond ASCII
  // needs to say. The mode is in the top half of the external attributes.
  const char* script =
      "import sys, zipfile\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "    print(i.filename, (i.flag_bits >> 11) & 1, oct(i.external_attr >> 16))\n";
  const RunResult list = RunOnPath("python3", {"-c", script, "out.zip"}, work_.path(), Utf8);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // The modes are full Unix ones, with the type in front: 0o100644 is a regular file and 0o40755 a
  // folder. The flag is 1 for the Cyrillic name alone.
  EXPECT_EQ(list.out,
            "HELLO.TXT 0 0o100644\nEMPTY.DAT 0 0o100644\nBIG.BIN 0 0o100644\nSUB/ 0 0o40755\n"
            "SUB/N1.TXT 0 0o100644\nSUB/DEEP/ 0 0o40755\nSUB/DEEP/B.T 0 0o100644\n"
            "привет.TXT 1 0o100644\n");
  // A second reader decodes the names by itself, so a flag that disagreed with the bytes of the
  // name would show here.
  const RunResult names = RunOnPath("unzip", {"-Z1", "out.zip"}, work_.path(), Utf8);
  EXPECT_EQ(names.out,
            "HELLO.TXT\nEMPTY.DAT\nBIG.BIN\nSUB/\nSUB/N1.TXT\nSUB/DEEP/\nSUB/DEEP/B.T\n"
            "привет.TXT\n");
}

// The file is named .pax, and an export to standard output without --format must equal it byte for
// byte, which also pins the default format.
TEST_F(ExportFixture, StandardOutputGetsTheSameBytesAsAFile) {
  const RunResult toFile = RunQov({"export", "-o", "out.pax", archive_}, work_.path());
  ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
  for (const bool regularFile : {false, true}) {
    RunOptions options;
    // Standard output is once a pipe and once a regular file, as only the second can be seeked in;
    // the bytes must not depend on that.
    options.stdoutToFile = regularFile;
    const RunResult toOutput = RunQov({"export", archive_}, work_.path(), options);
    EXPECT_EQ(toOutput.exitCode, 0) << toOutput.err;
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print megabytes of binary data on a
    // failure.
    EXPECT_TRUE(toOutput.out == ReadFile(work_ / "out.pax"));
    const RunResult dash = RunQov({"export", "-o", "-", archive_}, work_.path(), options);
    EXPECT_TRUE(dash.out == toOutput.out);
  }
  // Neither a file named "-" nor a temporary one may appear.
  EXPECT_EQ(Entries(work_.path()), std::vector<std::string>{"out.pax"});
}

TEST_F(ExportFixture, TheOutputFileIsReplacedWholeNeverWrittenThrough) {
  WriteFile(work_ / "keep", "keep me");
  // The two names now share one inode. Writing into out.tar in place would change "keep" as well,
  // while putting a new file under the name leaves it alone.
  ASSERT_EQ(link((work_ / "keep").c_str(), (work_ / "out.tar").c_str()), 0);
  const RunResult run =
      RunQov({"export", "--format", "tar", "-o", "out.tar", archive_}, work_.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(work_ / "keep"), "keep me");
  // The archive holds a member of more than 3 MiB, so the size proves that the name leads to the
  // new export and not to the old 7 bytes.
  EXPECT_GT(FileSize(work_ / "out.tar"), 3 * 1024 * 1024);
  // No temporary file is left beside it.
  EXPECT_EQ(Entries(work_.path()), (std::vector<std::string>{"keep", "out.tar"}));
}

// A little-endian count as the hex pairs Slot() takes.
std::string Le(uint32_t value) {
  // The text takes 11 characters and the closing NUL. Le(3300), for example, gives "E4 0C 00 00",
  // since 3300 is 0x0CE4.
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF, value >> 24);
  return hex;
}

// One row drives the whole test: the slot is built from name and claimed, the data from bytes, and
// the extracted file is looked up by exportedAs.
struct HandMember {
  std::string name;   // SlotName
  std::string bytes;  // what the archive holds of it
  // Larger than the bytes held for a member cut short, which is what makes it one.
  uint32_t claimed;   // DataSize, at least bytes.size()
  const char* exportedAs;
};

TEST(QovExport, UnsafeNamesDuplicatesAndCutMembersAreExportedWithAWarningEach) {
  // Names lose what would lead out of the folder: a root, a drive, or ".." parts, so "A/../../UP"
  // becomes A/UP. A clash is found without regard to case and takes the next free number: the
  // second SAME gets ~1, and "same" then gets ~2. The nameless member is in slot 6, counted from
  // 0. The member cut short stays last, so that no later bytes fill it up.
  const std::vector<HandMember> members = {
      {"..\\EVIL.TXT", "evil", 4, "EVIL.TXT"},
      {"\\ABS.TXT", "absolute", 8, "ABS.TXT"},
      {"C:DRIVE.TXT", "drive", 5, "DRIVE.TXT"},
      {"A/../../UP", "up", 2, "A/UP"},
      {"SAME", "first", 5, "SAME"},
      {"SAME", "second", 6, "SAME~1"},
      {std::string("\0X", 2), "nameless", 8, "SLOT006"},
      {"same", "third", 5, "same~2"},
      {"CUT.BIN", Pattern(40, 3), 100, "CUT.BIN"},
  };
  std::vector<std::string> slots;
  std::string data;
  for (const HandMember& member : members) {
    // The offset is taken before the member's own bytes are added: 3300 for "evil", 3304 for
    // "absolute", 3312 for "drive". The claimed size goes into the slot and the held bytes into
    // the data, which differ for CUT.BIN, 100 against 40.
    slots.push_back(Slot(member.name, Le(3300 + data.size()), Le(member.claimed)));
    data += member.bytes;
  }
  ScratchDir dir;
  WriteFile(dir / "BAD.QOV", Directory(slots) + data);
  // One line for each changed or shortened member, in slot order. The first SAME keeps its name
  // and gets none.
  const std::string warnings =
      "qov: BAD.QOV: ..\\EVIL.TXT: the name would leave the folder; exported as EVIL.TXT\n"
      "qov: BAD.QOV: \\ABS.TXT: the name would leave the folder; exported as ABS.TXT\n"
      "qov: BAD.QOV: C:DRIVE.TXT: the name would leave the folder; exported as DRIVE.TXT\n"
      "qov: BAD.QOV: A/../../UP: the name would leave the folder; exported as A/UP\n"
      "qov: BAD.QOV: SAME: an earlier member or folder has the name; exported as SAME~1\n"
      "qov: BAD.QOV: slot 6: the member has no name; exported as SLOT006\n"
      "qov: BAD.QOV: same: an earlier member or folder has the name; exported as same~2\n"
      "qov: BAD.QOV: CUT.BIN: cut short: the archive holds 40 of its 100 bytes, exported as "
      "they are\n";
  // One tar and one zip reader; the warnings must not depend on the format.
  const std::pair<const char*, const Reader*> rows[] = {{"pax", &GnuTar}, {"zip", &Unzip}};
  for (const auto& [format, reader] : rows) {
    SCOPED_TRACE(format);
    const RunResult run =
        RunQov({"export", "--format", format, "-o", "out", "BAD.QOV"}, dir.path());
    // Warnings give 1, yet the export is complete and is read back below.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, warnings);
    ScratchDir into;
    const RunResult read =
        RunOnPath(reader->program, reader->arguments(dir / "out", into.path()), into.path(), Utf8);
    ASSERT_EQ(read.exitCode, 0) << read.out << read.err;
    std::vector<std::string> expected;
    for (const HandMember& member : members) {
      expected.push_back(member.exportedAs);
      // For CUT.BIN this means the 40 bytes held, not 100 with filler, so the entry has to carry
      // the shortened size.
      EXPECT_TRUE(ReadFile(into / member.exportedAs) == member.bytes) << member.exportedAs;
    }
    // Files() sorts its result, so the names expected must be sorted as well before comparing.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(into.path()), expected);
  }
}

TEST(QovExport, ASoundArchiveOfNoMembersIsAnEmptyArchive) {
  ScratchDir dir;
  WriteFile(dir / "EMPTY.QOV", Directory({}));
  const RunResult run = RunQov({"export", "-o", "out.tar", "EMPTY.QOV"}, dir.path());
  // Having no members is no problem in itself, so there is neither a warning nor a status of 1.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  // tar must accept the output as a complete archive and list nothing.
  const RunResult list = RunOnPath("tar", {"-tf", "out.tar"}, dir.path());
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "");
}

TEST(QovExport, AnOwnerTooLargeForUstarIsWrittenAsRoot) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  // ustar holds owners below 8^7; only root can give the archive a larger one.
  if (chown((dir / "A.QOV").c_str(), 3000000, 3000000) != 0) GTEST_SKIP() << "not root";
  // ustar has seven octal digits for an owner, at most 2097151, and 3000000 is above that.
  const RunResult run = RunQov({"export", "--format", "ustar", "-o", "out", "A.QOV"}, dir.path());
  // The file is still written, but the lost owner counts as a warning and gives 1.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qov: A.QOV: its owner or group does not fit the format; written as 0\n");
  // Cutting after the owner leaves the size and the date, which varies from run to run, out of the
  // comparison.
  EXPECT_EQ(RunOnPath("tar", {"--numeric-owner", "-tvf", "out"}, dir.path()).out.substr(0, 15),
            "-rw-r--r-- 0/0 ");
  // pax holds any owner.
  const RunResult pax = RunQov({"export", "-o", "out.pax", "A.QOV"}, dir.path());
  EXPECT_EQ(pax.exitCode, 0);
  EXPECT_EQ(RunOnPath("tar", {"--numeric-owner", "-tvf", "out.pax"}, dir.path()).out.substr(0, 27),
            "-rw-r--r-- 3000000/3000000 ");
}

// The command line and the exact text on standard error. The status is 2 in all the cases, so it
// has no field here.
struct ErrorCase {
  std::vector<std::string> arguments;
  std::string err;
};

TEST(QovExport, CommandLinesAndOutputsThatCannotWork) {
  // The archive is recognised as the output under another spelling too, "./A.QOV". A suffix that
  // names a compression alone, such as ".gz", gives no format even together with -z, and for
  // "x.tar.lz" the message names the last suffix. Two compressions clash when they differ. A level
  // needs something that compresses, which the default output does not.
  const ErrorCase cases[] = {
      {{"export"}, "qov: missing archive operand (see 'qov help export')\n"},
      {{"export", "A.QOV", "B.QOV"}, "qov: extra operand 'B.QOV' (see 'qov help export')\n"},
      {{"export", "--format", "rar", "A.QOV"},
       "qov: unknown format 'rar' (tar, pax, ustar, zip, 7zip or cpio) (see 'qov help export')\n"},
      {{"export", "--format"},
       "qov: option '--format' requires an argument (see 'qov help export')\n"},
      {{"export", "-x", "A.QOV"}, "qov: invalid option -- 'x' (see 'qov help export')\n"},
      {{"export", "NONE.QOV"}, "qov: NONE.QOV: cannot open: No such file or directory\n"},
      {{"export", "-o", "A.QOV", "A.QOV"},
       "qov: A.QOV: cannot write: it is the archive being exported\n"},
      {{"export", "-o", "./A.QOV", "A.QOV"},
       "qov: ./A.QOV: cannot write: it is the archive being exported\n"},
      {{"export", "-o", "missing/x.tar", "A.QOV"},
       "qov: missing/x.tar: cannot write: No such file or directory\n"},
      {{"export", "-o", "sub/", "A.QOV"}, "qov: sub/: cannot write: Is a directory\n"},
      {{"export", "-o", "sub", "A.QOV"}, "qov: sub: cannot write: Is a directory\n"},
      {{"export", "--charset", "NO-SUCH-CODE-PAGE", "A.QOV"},
       "qov: unknown code page 'NO-SUCH-CODE-PAGE' (see 'iconv --list')\n"},
      {{"export", "--compression", "lz4", "A.QOV"},
       "qov: unknown compression 'lz4' (none, gzip, bzip2, xz or zstd) (see 'qov help export')\n"},
      {{"export", "-z", "-o", "x.zip", "A.QOV"},
       "qov: zip and 7z compress their members themselves: no --compression for them\n"},
      {{"export", "--format", "7z", "--xz", "A.QOV"},
       "qov: zip and 7z compress their members themselves: no --compression for them\n"},
      {{"export", "--store", "-o", "x.tar", "A.QOV"},
       "qov: --store is for zip and 7z, whose members are compressed\n"},
      {{"export", "--level", "5", "A.QOV"},
       "qov: --level needs compression: zip, 7z, or --compression\n"},
      {{"export", "-o", "x.rar", "A.QOV"},
       "qov: x.rar: the suffix '.rar' names no format qov writes; give one with --format\n"},
      {{"export", "-z", "-o", "backup.gz", "A.QOV"},
       "qov: backup.gz: the suffix '.gz' names no format qov writes; give one with --format\n"},
      {{"export", "-o", "sub/x.tar.lz", "A.QOV"},
       "qov: sub/x.tar.lz: the suffix '.lz' names no format qov writes; give one with "
       "--format\n"},
      {{"export", "-z", "-j", "-o", "x.tar", "A.QOV"},
       "qov: two compressions given: gzip and bzip2\n"},
      {{"export", "--xz", "--compression", "zstd", "A.QOV"},
       "qov: two compressions given: xz and zstd\n"},
      {{"export", "--store", "--level", "5", "-o", "x.zip", "A.QOV"},
       "qov: --level does not go with --store, which compresses nothing\n"},
      {{"export", "--level", "10", "-o", "x.zip", "A.QOV"},
       "qov: invalid level '10' (0 to 9) (see 'qov help export')\n"},
      {{"export", "--level", "", "-o", "x.zip", "A.QOV"},
       "qov: invalid level '' (0 to 9) (see 'qov help export')\n"},
  };
  const std::string archive = Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok";
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.err);
    // Each case starts in a new folder with the same two entries, so what one leaves behind cannot
    // change the next.
    ScratchDir dir;
    WriteFile(dir / "A.QOV", archive);
    // Serves as the output that is a folder, and as an existing parent for "sub/x.tar.lz".
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    const RunResult run = RunQov(c.arguments, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    // A refused command may leave neither an output nor a temporary file, here or in "sub".
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.QOV", "sub"}));
    EXPECT_EQ(Entries(dir / "sub"), std::vector<std::string>{});
    // Matters most for the cases that name the archive itself as the output: opening it for
    // writing would already have emptied it.
    EXPECT_TRUE(ReadFile(dir / "A.QOV") == archive);
  }
}

// -o names where to write the way a shell redirection does: FIFOs, devices and what links
// lead to are written to, not replaced.
const std::string SmallArchive = Directory({Slot("A.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok";

// The member listing and the bytes of A.TXT that GNU tar reads from `tar`, an export of
// SmallArchive.
void ExpectSmallExport(const ScratchDir& dir, const std::string& tar) {
  // The bytes go through a file of their own, so the same check serves what came from a FIFO, from
  // standard output or from a link.
  WriteFile(dir / "read.tar", tar);
  EXPECT_EQ(RunOnPath("tar", {"-tf", "read.tar"}, dir.path()).out, "A.TXT\n");
  EXPECT_EQ(RunOnPath("tar", {"-xOf", "read.tar", "A.TXT"}, dir.path()).out, "ok");
  // Callers compare the entries of the folder afterwards, so the helper has to take its file away
  // again.
  ASSERT_EQ(unlink((dir / "read.tar").c_str()), 0);
}

TEST(QovExportTo, AFifoGetsTheWholeArchiveAndStays) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", SmallArchive);
  ASSERT_EQ(mkfifo((dir / "out").c_str(), 0644), 0);
  // Without O_NONBLOCK this open would wait for a writer, and qov, the writer, is not started
  // until afterwards.
  const int reader = open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Started without waiting for its end, because the test itself has to empty the FIFO while qov
  // writes.
  RunningQov run = StartQov({"export", "-o", "out", "A.QOV"}, dir.path());
  std::string tar;
  for (;;) {
    char buffer[65536];
    // A result of 0 means that no writer has the FIFO open, which is also so before qov opens it;
    // hence the end of qov is asked for as well. While qov has it open but has written nothing,
    // read fails, and the loop tries again after a millisecond.
    const ssize_t got = read(reader, buffer, sizeof buffer);
    if (got > 0) {
      tar.append(buffer, static_cast<size_t>(got));
    } else if (got == 0 && QovEnded(run)) {
      break;
    } else {
      usleep(1000);  // no writer yet, or nothing written yet
    }
  }
  close(reader);
  const RunResult result = FinishQov(run);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // A tar is filled up to records of 20 blocks of 512 bytes, and the one small member fits in the
  // first: 20 * 512 = 10240.
  EXPECT_EQ(tar.size(), 10240u);
  ExpectSmallExport(dir, tar);
  struct stat info;
  ASSERT_EQ(lstat((dir / "out").c_str(), &info), 0);
  // An export that made a new file and renamed it over the name would leave a regular file here.
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.QOV", "out"}));
}

// A name that is no regular file's chooses no format, whatever its suffix: the default serves.
TEST(QovExportTo, TheSuffixOfADeviceChoosesNothing) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", SmallArchive);
  // The same name is refused as an unknown suffix when it would be a regular file. Here the link
  // leads to a device, so the suffix is not looked at.
  ASSERT_EQ(symlink("/dev/null", (dir / "x.rar").c_str()), 0);
  const RunResult run = RunQov({"export", "-o", "x.rar", "A.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.QOV", "x.rar"}));
  // Standard output has no name to take a format from either, and the tar read back shows what the
  // default is.
  const RunResult out = RunQov({"export", "-o", "-", "A.QOV"}, dir.path());
  EXPECT_EQ(out.exitCode, 0);
  ExpectSmallExport(dir, out.out);
}

TEST(QovExportTo, ACharacterDeviceIsWrittenToAndStays) {
  struct Case {
    const char* name;
    unsigned minor;  // of major 1: 3 is the null device, 7 the full one
    int exitCode;
    std::string err;
  };
  // The full device takes the open but fails the writes, so the second row checks that an error
  // while writing is reported and gives 2.
  const Case cases[] = {
      {"null", 3, 0, ""},
      {"full", 7, 2, "qov: full: cannot write: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / "A.QOV", SmallArchive);
    const std::string node = dir / c.name;
    // The nodes are made in the scratch folder, so a qov that replaced its output would hit these
    // and not the ones in /dev.
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)) != 0) {
      GTEST_SKIP() << "mknod needs root";
    }
    // A file system mounted without devices lets the node be made but not opened, so one trial
    // open decides whether the test can run.
    const int probe = open(node.c_str(), O_WRONLY);
    if (probe < 0) GTEST_SKIP() << "the scratch folder's file system has no devices";
    close(probe);
    const RunResult run = RunQov({"export", "-o", c.name, "A.QOV"}, dir.path());
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.err);
    struct stat info;
    ASSERT_EQ(lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    // The type alone would not tell whether it is still the same device.
    EXPECT_EQ(info.st_rdev, makedev(1, c.minor));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"A.QOV", c.name}));
  }
}

TEST(QovExportTo, ALinkLeadsToWhereItPoints) {
  ScratchDir dir;
  WriteFile(dir / "A.QOV", SmallArchive);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  WriteFile(dir / "sub/old.tar", "old");
  // A mode unlike the usual 0644, so that it shows below whether the permissions were carried over
  // to the new content.
  ASSERT_EQ(chmod((dir / "sub/old.tar").c_str(), 0600), 0);
  ASSERT_EQ(symlink("sub/old.tar", (dir / "to-file").c_str()), 0);
  ASSERT_EQ(symlink("sub/new.tar", (dir / "to-nothing").c_str()), 0);
  // /proc/self is resolved by the process that opens it, so for qov this is its own standard
  // output, not that of the test.
  ASSERT_EQ(symlink("/proc/self/fd/1", (dir / "to-output").c_str()), 0);

  // A file: replaced whole under its own name and permissions, the link left as it is.
  RunResult run = RunQov({"export", "-o", "to-file", "A.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Read under the target's own name, to show that the export went there and did not replace the
  // link.
  ExpectSmallExport(dir, ReadFile(dir / "sub/old.tar"));
  struct stat info;
  ASSERT_EQ(stat((dir / "sub/old.tar").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // A name not there yet: made.
  run = RunQov({"export", "-o", "to-nothing", "A.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The target is made in "sub", where the link points, although the link itself lies one folder
  // up.
  ExpectSmallExport(dir, ReadFile(dir / "sub/new.tar"));
  // qov's own standard output, a pipe here.
  run = RunQov({"export", "-o", "to-output", "A.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSmallExport(dir, run.out);

  const std::map<std::string, std::string> links = {
      {"to-file", "sub/old.tar"}, {"to-nothing", "sub/new.tar"}, {"to-output", "/proc/self/fd/1"}};
  for (const auto& [name, target] : links) {
    // Each link must still be one, with its target unchanged; at() throws if the name is gone.
    EXPECT_EQ(FolderTree(dir.path()).at("/" + name), "link " + target);
  }
  // No temporary file may stay in the folder of the target either.
  EXPECT_EQ(Entries(dir / "sub"), (std::vector<std::string>{"new.tar", "old.tar"}));
}

// nobody's user id, when this test runs as root and the machine knows that user.
int Nobody() {
  // Changing to another user needs root, so for anyone else the answer is -1, which the caller
  // takes as "no such user".
  if (geteuid() != 0) return -1;
  const passwd* entry = getpwnam("nobody");
  // An entry with the id 0 is turned down, since that user would be root again and be refused
  // nothing.
  return entry != nullptr && entry->pw_uid != 0 ? static_cast<int>(entry->pw_uid) : -1;
}

// A read-only file is replaced only by a user who could write it anyway: root.
TEST(QovExportTo, AReadOnlyFileIsReplacedOnlyByRoot) {
  ScratchDir scratch;
  // Another user has to be able to pass through this folder to reach "work" below it.
  ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  const std::string work = scratch / "work";
  ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
  WriteFile(work + "/A.QOV", SmallArchive);
  WriteFile(work + "/out.tar", "old");
  const int nobody = Nobody();
  if (nobody >= 0) {
    // nobody's own folder and file: the file could be made writable, but is not.
    ASSERT_EQ(chown(work.c_str(), static_cast<uid_t>(nobody), static_cast<gid_t>(nobody)), 0);
    ASSERT_EQ(
        chown((work + "/out.tar").c_str(), static_cast<uid_t>(nobody), static_cast<gid_t>(nobody)),
        0);
  }
  // Comes after the file has its final owner and content, as writing "old" needs it writable.
  MakeReadOnly(work + "/out.tar");
  // The refusal can be tested either by switching to nobody or by an ordinary user who runs the
  // test; root without such a user cannot see it.
  if (nobody >= 0 || geteuid() != 0) {
    RunOptions asUser;
    asUser.userId = nobody;
    // The folder is writable for this user, so replacing the file by a rename would succeed. The
    // refusal must therefore come from the file's own permissions.
    const RunResult refused = RunQov({"export", "-o", "out.tar", "A.QOV"}, work, asUser);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "qov: out.tar: cannot write: Permission denied\n");
    EXPECT_EQ(ReadFile(work + "/out.tar"), "old");
    EXPECT_EQ(Entries(work), (std::vector<std::string>{"A.QOV", "out.tar"}));
  }
  if (geteuid() != 0) GTEST_SKIP() << "the replacing half needs root";
  // Run without a change of user, so as root, on the file that was just refused.
  const RunResult replaced = RunQov({"export", "-o", "out.tar", "A.QOV"}, work);
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  // The helper works in the outer folder, which keeps its read.tar out of "work".
  ExpectSmallExport(scratch, ReadFile(work + "/out.tar"));
  struct stat info;
  ASSERT_EQ(stat((work + "/out.tar").c_str(), &info), 0);
  // The new content keeps the old file's read-only mode: no write bit is set for owner, group or
  // others.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  EXPECT_EQ(Entries(work), (std::vector<std::string>{"A.QOV", "out.tar"}));
}

TEST(QovExport, CodePagesOtherThan866) {
  ScratchDir dir;
  // 0x81 is ü in code page 437 and Б in 866.
  WriteFile(dir / "A.QOV", Directory({Slot("\x81.TXT", "E4 0C 00 00", "02 00 00 00")}) + "ok");
  // Without --charset, the code page that qov list guesses too: CP437 for this one name.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"export", "A.QOV"}, "ü.TXT\n"},
      {{"export", "--charset", "CP866", "A.QOV"}, "Б.TXT\n"},
      {{"export", "--charset", "CP437", "A.QOV"}, "ü.TXT\n"},
  };
  for (const auto& [arguments, listing] : cases) {
    RunOptions toFile;
    // Standard output is a regular file here, and the bytes collected from it are stored as
    // out.pax for tar to list.
    toFile.stdoutToFile = true;
    const RunResult run = RunQov(arguments, dir.path(), toFile);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    WriteFile(dir / "out.pax", run.out);
    // The listing is the one name, so it shows directly which code page the byte 0x81 was read in.
    EXPECT_EQ(RunOnPath("tar", {"-tf", "out.pax"}, dir.path(), Utf8).out, listing);
  }
}

}  // namespace
