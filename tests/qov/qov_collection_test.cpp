// What people who keep many old archives ask of qov: test and list over many archives in one
// run, test --json read by python3 and jq, checksums that sha256sum -c and md5sum -c accept
// after extraction, and the code page of the names guessed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qov_run.h"
#include "support/archive_bytes.h"
#include "support/scratch.h"

namespace {

// Offsets and sizes are little-endian hex: E4 0C 00 00 is 0x0CE4 = 3300, where the bytes appended
// to the directory begin. A.TXT takes 3 bytes from 3300, "abc", and SUB\B.TXT takes 4 from 3303,
// "defg", which ends exactly where the archive ends. Lengthening the first member means moving the
// offset of the second.
const std::string Sound = Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                     Slot("SUB\\B.TXT", "E7 0C 00 00", "04 00 00 00")}) +
                          "abcdefg";
// The names differ just in case and the members share no byte ("a" at 3300, "b" at 3301), so the
// clash of names is the one problem to report.
const std::string Twice = Directory({Slot("A.TXT", "E4 0C 00 00", "01 00 00 00"),
                                     Slot("a.txt", "E5 0C 00 00", "01 00 00 00")}) +
                          "ab";
// E8 03 00 00 claims 1000 bytes from 3300 on, but 2 follow the directory, so the member runs 998
// bytes past the end.
const std::string Cut = Directory({Slot("CUT.BIN", "E4 0C 00 00", "E8 03 00 00")}) + "xy";

// The four archives give four different verdicts: sound, warnings, damaged and unreadable. The
// output is compared literally first, which pins field names, order and spacing, and then fed to
// two outside parsers, which must get the same summary from it.
TEST(QovCollection, TestJsonIsOneDocumentPerArchiveForPythonAndJq) {
  ScratchDir dir;
  WriteFile(dir / "SOUND.QOV", Sound);
  WriteFile(dir / "TWICE.QOV", Twice);
  WriteFile(dir / "CUT.QOV", Cut);
  const RunResult run =
      RunQov({"test", "--json", "SOUND.QOV", "TWICE.QOV", "CUT.QOV", "MISSING.QOV"}, dir.path());
  EXPECT_EQ(run.exitCode, 2);
  // The archive that cannot be opened is reported twice, here for people and as a document of its
  // own in the JSON, so a reader of standard output still gets one line per operand.
  EXPECT_EQ(run.err, "qov: MISSING.QOV: cannot open: No such file or directory\n");
  // The documents come in the order of the operands. "other" is the slot of the earlier member for
  // a duplicate and -1 where no second member is involved, as for the member cut short. The
  // unreadable archive has "code" and "text" at the top level and no "problems" at all.
  EXPECT_EQ(
      run.out,
      "{\"format\": 1, \"archive\": \"SOUND.QOV\", \"verdict\": \"sound\", \"members\": 2, "
      "\"codepage\": \"CP866\", \"confidence\": 1.00, \"problems\": []}\n"
      "{\"format\": 1, \"archive\": \"TWICE.QOV\", \"verdict\": \"warnings\", \"members\": 2, "
      "\"codepage\": \"CP866\", \"confidence\": 1.00, \"problems\": [{\"slot\": 1, \"name\": "
      "\"a.txt\", \"kind\": 9, \"code\": \"duplicate\", \"severity\": \"warning\", "
      "\"other\": 0, \"text\": \"same name as the member in slot 0\"}]}\n"
      "{\"format\": 1, \"archive\": \"CUT.QOV\", \"verdict\": \"damaged\", \"members\": 1, "
      "\"codepage\": \"CP866\", \"confidence\": 1.00, \"problems\": [{\"slot\": 0, \"name\": "
      "\"CUT.BIN\", \"kind\": 3, \"code\": \"member-cut\", \"severity\": \"error\", "
      "\"other\": -1, \"text\": \"member cut short: the archive ends before its last "
      "byte\"}]}\n"
      "{\"format\": 1, \"archive\": \"MISSING.QOV\", \"verdict\": \"unreadable\", \"code\": "
      "\"cannot-open\", \"text\": \"cannot open: No such file or directory\"}\n");

  RunOptions input;
  input.input = run.out;
  // The default in d.get is needed for the unreadable archive, whose document has no "problems"
  // key. Parsing line by line also proves that no document is spread over several lines.
  const char reader[] =
      "import json, sys\n"
      "for line in sys.stdin:\n"
      "    d = json.loads(line)\n"
      "    print(d['archive'], d['verdict'],\n"
      "          ' '.join('%d:%s' % (p['slot'], p['code']) for p in d.get('problems', [])))\n";
  // The space before some line ends is intended: print puts one between its arguments even when
  // the joined list of problems is empty, and the jq filter has the same space in its string.
  const std::string expected =
      "SOUND.QOV sound \nTWICE.QOV warnings 1:duplicate\nCUT.QOV damaged 0:member-cut\n"
      "MISSING.QOV unreadable \n";
  const RunResult python = RunTool("/usr/bin/env", {"python3", "-c", reader}, dir.path(), input);
  EXPECT_EQ(python.exitCode, 0) << python.err;
  EXPECT_EQ(python.out, expected);
  // The skip ends the test here, after the literal and the python3 checks have run, so a machine
  // without jq still gets those.
  if (!HaveTool("jq")) GTEST_SKIP() << "jq is not installed (.ci/packages.d/qov installs it)";
  // The question mark in .problems[]? keeps jq from failing on the document without "problems",
  // and -r prints the strings without JSON quotes, so both readers can share one expected text.
  const RunResult jq = RunTool(
      "/usr/bin/env",
      {"jq", "-r",
       "\"\\(.archive) \\(.verdict) \\([.problems[]? | \"\\(.slot):\\(.code)\"] | join(\" \"))\""},
      dir.path(), input);
  EXPECT_EQ(jq.exitCode, 0) << jq.err;
  EXPECT_EQ(jq.out, expected);
}

TEST(QovCollection, TestAndListTakeManyArchivesAndEndWithTheWorstStatus) {
  ScratchDir dir;
  WriteFile(dir / "SOUND.QOV", Sound);
  WriteFile(dir / "TWICE.QOV", Twice);
  const RunResult test = RunQov({"test", "SOUND.QOV", "TWICE.QOV"}, dir.path());
  // A sound archive alone would end with 0; the duplicate in the second raises the status of the
  // whole run to 1.
  EXPECT_EQ(test.exitCode, 1);
  EXPECT_EQ(test.out,
            "SOUND.QOV: 2 members, no problems\n"
            "TWICE.QOV: slot 1: a.txt: same name as the member in slot 0\n"
            "TWICE.QOV: 1 warning\n");
  const RunResult list = RunQov({"list", "SOUND.QOV", "TWICE.QOV"}, dir.path());
  // Listing does not look at the duplicate name, so the same two archives that give test a 1 give
  // list a 0.
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.out, "SOUND.QOV:\nA.TXT\nSUB\\B.TXT\n\nTWICE.QOV:\nA.TXT\na.txt\n");
  const RunResult missing = RunQov({"list", "NONE.QOV", "SOUND.QOV"}, dir.path());
  EXPECT_EQ(missing.exitCode, 2);
  // The blank line that separates two archives is printed before the second one even though the
  // first failed and printed no heading, hence the newline at the very start.
  EXPECT_EQ(missing.out, "\nSOUND.QOV:\nA.TXT\nSUB\\B.TXT\n");
  EXPECT_EQ(missing.err, "qov: NONE.QOV: cannot open: No such file or directory\n");
}

// One process gets 200 operands. The names carry their index, so that the reader below can prove
// the order of the documents as well as their number.
TEST(QovCollection, TestsABatchOf200ArchivesInOneRun) {
  ScratchDir dir;
  std::vector<std::string> arguments{"test", "--json"};
  for (int i = 0; i < 200; ++i) {
    const std::string name = "A" + std::to_string(i) + ".QOV";
    // Every seventh one cut short.
    WriteFile(dir / name, i % 7 == 3 ? Cut : Sound);
    arguments.push_back(name);
  }
  const RunResult run = RunQov(arguments, dir.path());
  // Damage alone is enough for status 2; here no archive is missing.
  EXPECT_EQ(run.exitCode, 2);
  // With --json the damage is told in the documents, so standard error stays empty.
  EXPECT_EQ(run.err, "");
  RunOptions input;
  input.input = run.out;
  // The indices with i % 7 == 3 are 3, 10, ... 199, which makes (199 - 3) / 7 + 1 = 29 damaged
  // archives and leaves 171 sound ones. Sorting the counts fixes the order in which they are
  // printed.
  const RunResult counts =
      RunTool("/usr/bin/env",
              {"python3", "-c",
               "import collections, json, sys\n"
               "docs = [json.loads(line) for line in sys.stdin]\n"
               "print(len(docs), sorted(collections.Counter(d['verdict'] for d in docs).items()))\n"
               "print(all(d['archive'] == 'A%d.QOV' % i for i, d in enumerate(docs)))\n"},
              dir.path(), input);
  EXPECT_EQ(counts.out, "200 [('damaged', 29), ('sound', 171)]\nTrue\n") << counts.err;
}

// "abc", "defg" and the "xy" that a member cut short holds: their checksums written out, as
// sha256sum, md5sum and zlib give them. The member cut short has a checksum only in JSON.
TEST(QovCollection, ChecksumsOfTheBytesHeld) {
  ScratchDir dir;
  // CUT.BIN begins at 0x0CEB = 3307, right after the 3 + 4 bytes of the others, and claims 16
  // bytes, of which "xy" is there. It has to be last, since bytes of a later member would count as
  // its own.
  WriteFile(dir / "ARC.QOV", Directory({Slot("A.TXT", "E4 0C 00 00", "03 00 00 00"),
                                        Slot("SUB\\B.TXT", "E7 0C 00 00", "04 00 00 00"),
                                        Slot("CUT.BIN", "EB 0C 00 00", "10 00 00 00")}) +
                                 "abcdefgxy");
  const std::string cut =
      "qov: ARC.QOV: CUT.BIN: left out of the sums: cut short, the archive holds 2 of its 16 "
      "bytes\n";
  const RunResult sha = RunQov({"list", "--sum", "sha256", "ARC.QOV"}, dir.path());
  // A member left out is a warning, so the status is 1 although the lines printed are correct.
  EXPECT_EQ(sha.exitCode, 1);
  // The folder separator becomes a slash here, and the two spaces before the name are the form
  // that sha256sum -c reads.
  EXPECT_EQ(sha.out,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  A.TXT\n"
            "4c8a43980498636e9c1d1595fa5d115af7937c2422dfe68a2520a52b7a5fb4de  SUB/B.TXT\n");
  EXPECT_EQ(sha.err, cut);
  const RunResult md5 = RunQov({"list", "--sum", "md5", "ARC.QOV"}, dir.path());
  EXPECT_EQ(md5.out,
            "900150983cd24fb0d6963f7d28e17f72  A.TXT\n"
            "025e4da7edac35ede583f5e8d51aa7ec  SUB/B.TXT\n");
  EXPECT_EQ(md5.err, cut);
  const RunResult crc = RunQov({"list", "--json", "--sum", "crc32", "ARC.QOV"}, dir.path());
  // The closing brace in the searched text pins the checksum as the last field of its member's
  // object.
  EXPECT_NE(crc.out.find("\"crc32\": \"352441c2\"}"), std::string::npos) << crc.out;
  EXPECT_NE(crc.out.find("\"crc32\": \"3b6d8e59\"}"), std::string::npos) << crc.out;
  const RunResult shaJson = RunQov({"list", "--json", "--sum", "sha256", "ARC.QOV"}, dir.path());
  // This hash is neither of the two in the text form above: it is that of "xy", the 2 bytes held
  // of CUT.BIN.
  EXPECT_NE(
      shaJson.out.find(
          "\"sha256\": \"769a4e6d0003189c7e96c5d9b7e810a0d11c3a12832527ec94b0f86d277f51ca\"}"),
      std::string::npos)
      << shaJson.out;
  // In JSON the member cut short is not left out, so there is nothing to warn of.
  EXPECT_EQ(shaJson.err, "");
}

// The sum lines name the paths extract writes, and only members it writes whole, so that
// sha256sum -c passes on every line; each member left out is a warning.
TEST(QovCollection, TheSumLinesAreThoseOfTheFilesExtractWrites) {
  ScratchDir dir;
  // The data follows the slots: "abc" at 3300, "defg" at 3303, "evil" at 3307, "z" at 3311, "q" at
  // 3312 and "xy" at 3313. HUGE has no data, as its offset 0x80000000 is exactly 2 GiB, the first
  // value refused. The name "\0X" needs its explicit length, or the string would end before the
  // NUL.
  WriteFile(
      dir / "ARC.QOV",
      Directory({Slot("A.TXT", 3300, 3), Slot("a.txt", 3303, 4), Slot("..\\EVIL.TXT", 3307, 4),
                 Slot(std::string("\0X", 2), 3311, 1), Slot("HUGE", 0x80000000u, 1),
                 Slot("DIR\\", 3312, 1), Slot("CUT.BIN", 3313, 16)}) +
          "abcdefgevilzqxy");
  const RunResult sums = RunQov({"list", "--sum", "sha256", "ARC.QOV"}, dir.path());
  EXPECT_EQ(sums.exitCode, 1);
  // a.txt meets A.TXT, which differs just in case, and so is listed under the changed name that
  // extract gives it.
  EXPECT_EQ(sums.out,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  A.TXT\n"
            "4c8a43980498636e9c1d1595fa5d115af7937c2422dfe68a2520a52b7a5fb4de  a.txt~1\n");
  // The warnings come in slot order. The nameless member leaves an empty place between two colons,
  // because its name ends at the NUL it begins with.
  EXPECT_EQ(sums.err,
            "qov: ARC.QOV: ..\\EVIL.TXT: left out of the sums: not extracted: the name would "
            "leave the folder\n"
            "qov: ARC.QOV: : left out of the sums: not extracted: empty name\n"
            "qov: ARC.QOV: HUGE: left out of the sums: not extracted: offset or size of 2 GiB or "
            "more\n"
            "qov: ARC.QOV: DIR\\: left out of the sums: not extracted: name of a folder, not of a "
            "file\n"
            "qov: ARC.QOV: CUT.BIN: left out of the sums: cut short, the archive holds 2 of its 16 "
            "bytes\n");
  RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path());
  // The sums are stored beside the folder "out", not in it, and sha256sum runs inside "out",
  // because the paths in the lines are relative to the folder of extraction.
  WriteFile(dir / "sums.txt", sums.out);
  const RunResult check = RunOnPath("sha256sum", {"-c", "../sums.txt"}, dir / "out");
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, "A.TXT: OK\na.txt~1: OK\n");
}

TEST(QovCollection, Sha256sumAndMd5sumCheckTheExtractedFiles) {
  ScratchDir dir;
  WriteFile(dir / "ARC.QOV", Sound);
  // The files must be there before the loop, since both tools read them back from the disk.
  ASSERT_EQ(RunQov({"extract", "-C", "out", "ARC.QOV"}, dir.path()).exitCode, 0);
  for (const char* tool : {"sha256sum", "md5sum"}) {
    const std::string kind = tool[0] == 's' ? "sha256" : "md5";
    const RunResult sums = RunQov({"list", "--sum", kind, "ARC.QOV"}, dir.path());
    ASSERT_EQ(sums.exitCode, 0);
    // The file of sums goes into the folder of the extracted files, so its relative paths resolve
    // from the folder where the tool runs.
    WriteFile(dir / ("out/" + kind + ".txt"), sums.out);
    const RunResult check = RunOnPath(tool, {"-c", kind + ".txt"}, dir / "out");
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_EQ(check.out, "A.TXT: OK\nSUB/B.TXT: OK\n");
  }
  // The same checksums in JSON as sha256sum gives of the files.
  const RunResult json = RunQov({"list", "--json", "--sum", "sha256", "ARC.QOV"}, dir.path());
  const RunResult files = RunOnPath("sha256sum", {"A.TXT", "SUB/B.TXT"}, dir / "out");
  // A line of sha256sum begins with 64 hex digits. The step goes to the character after the next
  // newline; the last line ends with one too, so "at" then equals the size and the loop stops.
  for (size_t at = 0; at < files.out.size(); at = files.out.find('\n', at) + 1) {
    const std::string hash = files.out.substr(at, 64);
    EXPECT_NE(json.out.find("\"sha256\": \"" + hash + "\""), std::string::npos) << hash;
  }
}

// ÄRGER.TXT and MÜLLER.DOC as a German DOS wrote them, in CP437.
const std::string German =
    Directory({Slot(Hex("8E") + "RGER.TXT", "E4 0C 00 00", "01 00 00 00"),
               Slot("M" + Hex("9A") + "LLER.DOC", "E5 0C 00 00", "01 00 00 00")}) +
    "ab";

// The two bytes beyond ASCII mean different letters in the two code pages: 0x8E is Ä in CP437 and
// О in CP866, 0x9A is Ü and Ъ. The names printed therefore show which page was used.
TEST(QovCollection, TheCodePageOfTheNamesIsGuessedUnlessOneIsGiven) {
  ScratchDir dir;
  WriteFile(dir / "DE.QOV", German);
  const RunResult list = RunQov({"list", "DE.QOV"}, dir.path());
  EXPECT_EQ(list.out, "\u00C4RGER.TXT\nM\u00DCLLER.DOC\n");
  const RunResult json = RunQov({"list", "--json", "DE.QOV"}, dir.path());
  // Just the start of the number is compared: the guess must be less than certain, but its exact
  // confidence may change.
  EXPECT_NE(json.out.find("\"codepage\": \"CP437\", \"confidence\": 0."), std::string::npos)
      << json.out;
  const RunResult test = RunQov({"test", "DE.QOV"}, dir.path());
  // A guessed code page is a remark, not a warning, and leaves the status at 0.
  EXPECT_EQ(test.exitCode, 0);
  // The first 38 characters end right before the confidence, which is left unchecked; the next
  // line compares what follows the first newline.
  EXPECT_EQ(test.out.substr(0, 38), "DE.QOV: names read as CP437 (guessed, ");
  EXPECT_EQ(test.out.substr(test.out.find('\n') + 1), "DE.QOV: 2 members, no problems\n");
  // An explicit code page wins.
  const RunResult given = RunQov({"list", "--charset", "CP866", "DE.QOV"}, dir.path());
  EXPECT_EQ(given.out, "\u041ERGER.TXT\nM\u042ALLER.DOC\n");
  const RunResult givenTest = RunQov({"test", "--charset", "CP437", "DE.QOV"}, dir.path());
  // With a code page given there is no guess to report, so the first line of the run above is
  // gone.
  EXPECT_EQ(givenTest.out, "DE.QOV: 2 members, no problems\n");
  // Extracted under the names as guessed.
  ASSERT_EQ(RunQov({"extract", "-C", "out", "DE.QOV"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "out/\u00C4RGER.TXT"), "a");
  EXPECT_EQ(ReadFile(dir / "out/M\u00DCLLER.DOC"), "b");
}

}  // namespace
