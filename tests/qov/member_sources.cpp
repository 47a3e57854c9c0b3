/*
 * Builds one archive with deqov from a fixed set of files and unpacks it again with deqov, so that
 * tests have both the archive and a folder of the expected results to compare with.
 */
#include "member_sources.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "support/archive_bytes.h"
#include "support/run_program.h"

std::vector<MemberSource> MemberSources(size_t bigSize, size_t deepSize) {
  return {
      {"hello.txt", "HELLO.TXT", "Hello, DOS!\r\n"},
      {"empty.dat", "EMPTY.DAT", ""},
      {"big.bin", "BIG.BIN", Pattern(bigSize, 1)},
      {"sub\\n1.txt", "SUB/N1.TXT", "notes\r\n"},
      // 14 characters: readers see the first 12.
      {"sub/deep/b.txt", "SUB/DEEP/B.T", Pattern(deepSize, 2)},
      {"привет.txt", "привет.TXT", "privet\r\n"},
  };
}

void BuildAndRestore(const std::vector<MemberSource>& sources, const ScratchDir& source,
                     const ScratchDir& restored, std::string& archive) {
  ASSERT_EQ(mkdir((source / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((source / "sub/deep").c_str(), 0755), 0);
  for (const MemberSource& file : sources) {
    std::string path = file.added;
    // Only the path on disk gets slashes: sub\n1.txt is written as sub/n1.txt, while deqov is
    // given the operand with its backslash.
    std::replace(path.begin(), path.end(), '\\', '/');
    WriteFile(source / path, file.bytes);
    const RunResult add = RunDeqov({"-a", "files.qov", file.added}, source.path());
    ASSERT_EQ(add.exitCode, 0) << file.added << add.out;
  }
  // deqov was told files.qov; the file it makes has the upper-case name.
  archive = source / "FILES.QOV";
  ASSERT_EQ(mkdir((restored / "SUB").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((restored / "SUB/DEEP").c_str(), 0755), 0);
  const RunResult extract = RunDeqov({"-e", archive, "*.*"}, restored.path());
  ASSERT_EQ(extract.exitCode, 0) << extract.out;
}
