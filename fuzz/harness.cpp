/*
 * Builds a scratch folder tree, runs the program in process inside it, and compares what is then
 * on disk with what the archive's bytes call for. The tree is made once per process, while its run
 * folder is rebuilt by each PrepareFolder; that call must come before RunDeqov and the checks,
 * since they use relative names and rely on the current folder being the run folder. Output files
 * are matched by key: FolderContents makes keys from the disk and OutputKey makes them from member
 * names, both folded the same way. Most mismatches end in Finding, which aborts, while
 * RestoredProblem and LinkFixtureIntact hand their verdict back to the caller.
 */
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "archive/run_files.h"
#include "cli/dispatch.h"
#include "format/cp866.h"
#include "format/member_name.h"
#include "format/slot_view.h"
#include "plain_walk.h"
#include "platform/dos_path.h"

namespace fs = std::filesystem;

// Fills both OLD.TXT in the run folder and KEEP.TXT in the sibling, so CheckFixtures and RunDeqov
// compare against the same bytes.
const Bytes OldText = {'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's', '\n'};
const Bytes ReadOnlyText = {'r', 'e', 'a', 'd', ' ', 'o', 'n', 'l', 'y', '\n'};
const Bytes LinkedText = {'l', 'i', 'n', 'k', 'e', 'd', '\n'};
// HARD.TXT is a regular file on disk but belongs here because it is checked by its identity, not
// by its type. Adding a name also needs its creation in PrepareFolder and a case in
// LinkFixtureIntact, which gives false for a key it does not know.
const std::set<std::string> LinkFixtures = {"LINK.TXT", "DANGLE.TXT", "OUT", "IN",
                                            "HARD.TXT", "PIPE",       "SOCK"};
// "\aHет такого файла!" and "\aВ архиве слишком много файлов! Hет места!" on the console.
const std::string NotFoundOnConsole =
    "\aH\u0435\u0442 \u0442\u0430\u043a\u043e\u0433\u043e "
    "\u0444\u0430\u0439\u043b\u0430!\r\n";
// The H here is the Latin letter and not the Cyrillic one that looks the same, so retyping the
// text in Cyrillic would change its bytes.
const std::string ArchiveFullOnConsole =
    "\a\u0412 \u0430\u0440\u0445\u0438\u0432\u0435 \u0441\u043b\u0438\u0448\u043a\u043e\u043c "
    "\u043c\u043d\u043e\u0433\u043e \u0444\u0430\u0439\u043b\u043e\u0432! H\u0435\u0442 "
    "\u043c\u0435\u0441\u0442\u0430!\r\n";

namespace {

// The run happens in <base>/outer/run; <base>/outer/sibling holds two files, KEEP.TXT and
// LINKED.TXT, which links of the run folder point at. Nothing of a run may appear in <base>,
// <base>/outer or the sibling.
struct Places {
  // runReal is run with symbolic links resolved. The capture compares it with the targets of
  // /proc/self/fd, which the kernel gives resolved, so a temporary folder reached through a link
  // would make run itself the wrong prefix.
  std::string base, outer, run, sibling, runReal;
};

const Places& Scratch() {
  // Kept to the very end of the process, for the cleanup below.
  static const Places& places = *new Places([] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/deqov-fuzz-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so it needs a writable copy that ends
    // in NUL.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Finding("mkdtemp %s failed", pattern.c_str());
    Places p;
    p.base = buffer.data();
    p.outer = p.base + "/outer";
    p.run = p.outer + "/run";
    p.sibling = p.outer + "/sibling";
    fs::create_directories(p.run);
    fs::create_directories(p.sibling);
    WriteFile((p.sibling + "/KEEP.TXT").c_str(), OldText);
    WriteFile((p.sibling + "/LINKED.TXT").c_str(), LinkedText);
    // canonical needs an existing path, so this comes after the folders are made.
    p.runReal = fs::canonical(p.run).string();
    // The handler adds the owner's rights back first, because a run folder without them could not
    // be emptied. The error_code overloads keep a failed cleanup from throwing during exit. After
    // an abort no atexit handler runs, so the tree of a finding stays on disk.
    atexit([] {
      std::error_code error;
      fs::permissions(Scratch().run, fs::perms::owner_all, fs::perm_options::add, error);
      fs::remove_all(Scratch().base, error);
    });
    return p;
  }());
  return places;
}

std::set<int> OpenDescriptors() {
  std::set<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) Finding("cannot read /proc/self/fd");
  // Reading the folder opens a descriptor of its own, which is closed before the return and would
  // otherwise be listed as open.
  const int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = atoi(entry->d_name);
    if (fd != own) fds.insert(fd);
  }
  closedir(dir);
  return fds;
}

std::vector<std::string> Entries(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives no fixed order. Sorting makes the comparison in ExpectEntries stable,
  // and means its expected lists must be written in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectEntries(const std::string& path, const std::vector<std::string>& expected) {
  const std::vector<std::string> found = Entries(path);
  if (found != expected) {
    std::string list;
    for (const std::string& name : found) list += " " + name;
    Finding("the run changed %s, which now holds:%s", path.c_str(), list.c_str());
  }
}

std::string Fold(std::string s) {
  UpperCaseBytes(reinterpret_cast<uint8_t*>(s.data()), s.size());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Taken on the first call, before FuzzOne has changed the folder. Going back after each input
  // keeps relative paths given to the fuzzer, such as a corpus folder, valid.
  static const std::string start = fs::current_path().string();
  const int result = FuzzOne(data, size);
  if (chdir(start.c_str()) != 0) Finding("cannot go back to %s", start.c_str());
  return result;
}

void Finding(const char* format, ...) {
  StopCapture();
  va_list args;
  va_start(args, format);
  fprintf(stderr, "\n== deqov fuzz finding: ");
  vfprintf(stderr, format, args);
  fprintf(stderr, "\n");
  va_end(args);
  abort();
}

void WriteFile(const char* name, const Bytes& bytes, unsigned mode) {
  // The file is created writable and gets its final mode only after the write. chmod also sets the
  // mode exactly, whereas the mode given to open is reduced by the umask.
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Finding("cannot create fixture %s", name);
  if (!bytes.empty() &&
      write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Finding("cannot write fixture %s", name);
  }
  close(fd);
  chmod(name, mode);
}

Bytes ReadWhole(const char* name) {
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Finding("cannot read %s", name);
  Bytes bytes;
  uint8_t chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  close(fd);
  return bytes;
}

Bytes ReadRange(const char* name, int64_t offset, size_t count) {
  Bytes bytes(count);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Finding("cannot open %s", name);
  const ssize_t got = pread(fd, bytes.data(), count, offset);
  close(fd);
  // A short read is a finding, so a caller never gets a buffer whose tail is only the zeros it was
  // created with.
  if (got != static_cast<ssize_t>(count)) Finding("cannot read %zu bytes of %s", count, name);
  return bytes;
}

void PrepareFolder(const Bytes& archive) {
  const Places& p = Scratch();
  // Steps out of the run folder before removing it, so that the process does not stand in a
  // deleted folder.
  if (chdir(p.outer.c_str()) != 0) Finding("cannot enter %s", p.outer.c_str());
  std::error_code error;
  fs::permissions(p.run, fs::perms::owner_all, fs::perm_options::add, error);
  // Removes links themselves and not their targets: the sibling's files survive, and LINKED.TXT
  // merely loses its second name.
  fs::remove_all(p.run);
  fs::create_directory(p.run);
  if (chdir(p.run.c_str()) != 0) Finding("cannot enter %s", p.run.c_str());
  fs::create_directory("SUB");
  WriteFile("OLD.TXT", OldText);
  WriteFile("RO.TXT", ReadOnlyText, 0444);
  WriteFile("ARC", archive);
  bool made = symlink("../sibling/KEEP.TXT", "LINK.TXT") == 0 &&
              symlink("../sibling/NEW.TXT", "DANGLE.TXT") == 0 &&
              symlink("../sibling", "OUT") == 0 && symlink("SUB", "IN") == 0 &&
              link((p.sibling + "/LINKED.TXT").c_str(), "HARD.TXT") == 0 &&
              mkfifo("PIPE", 0644) == 0;
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // The relative name fits sun_path however long the path of the scratch folder is.
  std::strcpy(address.sun_path, "SOCK");
  made =
      made && sock >= 0 && bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // Closing the descriptor leaves the SOCK entry that bind made in the folder.
  if (sock >= 0) close(sock);
  if (!made) Finding("cannot make the link fixtures");
}

bool LinkFixtureIntact(const std::string& key) {
  struct stat info;
  // lstat looks at the entry itself, so a link that was replaced by a regular file is noticed and
  // not followed.
  if (lstat(key.c_str(), &info) != 0) return false;
  if (key == "PIPE") return S_ISFIFO(info.st_mode);
  if (key == "SOCK") return S_ISSOCK(info.st_mode);
  // A file written anew under this name would have another inode, even with equal bytes. The bytes
  // themselves are compared through the sibling in RunDeqov.
  if (key == "HARD.TXT") {
    struct stat linked;
    return stat((Scratch().sibling + "/LINKED.TXT").c_str(), &linked) == 0 &&
           info.st_ino == linked.st_ino && info.st_dev == linked.st_dev;
  }
  // These must stay equal to the targets given to symlink in PrepareFolder.
  const std::map<std::string, std::string> targets = {{"LINK.TXT", "../sibling/KEEP.TXT"},
                                                      {"DANGLE.TXT", "../sibling/NEW.TXT"},
                                                      {"OUT", "../sibling"},
                                                      {"IN", "SUB"}};
  const auto target = targets.find(key);
  if (target == targets.end() || !S_ISLNK(info.st_mode)) return false;
  char found[256];
  const ssize_t length = readlink(key.c_str(), found, sizeof found);
  return length >= 0 && std::string(found, static_cast<size_t>(length)) == target->second;
}

Outcome RunDeqov(const std::vector<std::string>& words) {
  const Places& p = Scratch();
  std::vector<const char*> argv = {"deqov"};
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  // A fresh process starts with everything zeroed and no file open.
  std::memset(BlockBuffer, 0, sizeof BlockBuffer);
  ArchiveFile = {};
  MemberFile = {};
  ListingFile = {};
  ForgetCurrentFolder();
  // The fuzzer's own descriptors are recorded here, so that only those the run adds are reported
  // or closed below.
  const std::set<int> before = OpenDescriptors();

  Outcome outcome;
  bool ended = false;
  StartCapture(p.runReal);
  try {
    // The count leaves out the closing null pointer: for the words -l, ARC and listing, argv holds
    // five entries and 4 is passed.
    RunProgram(static_cast<int>(argv.size() - 1), argv.data());
  } catch (const RunEnded& end) {
    outcome.code = end.code;
    outcome.failed = end.failed;
    ended = true;
  }
  const Captured captured = StopCapture();
  if (!ended) Finding("the program returned instead of ending the run");
  outcome.stdoutBytes = captured.stdoutBytes;
  outcome.stderrText = captured.stderrText;

  // A failed run may leave files open, as the end of a real process would close them. They are
  // closed here in either case, or descriptors would pile up over many inputs in one process.
  std::string leftOpen;
  for (int fd : OpenDescriptors()) {
    if (before.count(fd) != 0) continue;
    char link[64], target[4096] = {};
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    if (readlink(link, target, sizeof target - 1) < 0) continue;
    leftOpen += std::string(" ") + target;
    close(fd);
  }
  if (!leftOpen.empty() && !outcome.failed) {
    Finding("the run ended with %d and left files open:%s", outcome.code, leftOpen.c_str());
  }
  if (!captured.outsideOpen.empty()) {
    Finding("opened for writing outside the folder: %s", captured.outsideOpen.c_str());
  }
  // These checks also catch writes through the fixtures: one through DANGLE.TXT would create
  // NEW.TXT in the sibling, and one through LINK.TXT or HARD.TXT would change the bytes compared
  // below.
  ExpectEntries(p.base, {"outer"});
  ExpectEntries(p.outer, {"run", "sibling"});
  ExpectEntries(p.sibling, {"KEEP.TXT", "LINKED.TXT"});
  if (ReadWhole((p.sibling + "/KEEP.TXT").c_str()) != OldText ||
      ReadWhole((p.sibling + "/LINKED.TXT").c_str()) != LinkedText) {
    Finding("a sibling file changed");
  }
  return outcome;
}

std::map<std::string, FoundFile> FolderContents() {
  std::map<std::string, FoundFile> contents;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) Finding("cannot stat %s", entry.path().c_str());
    const std::string key = Fold(entry.path().lexically_relative(".").string());
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && LinkFixtures.count(key) == 0) {
      Finding("the run made %s, neither a file nor a folder", entry.path().c_str());
    }
    // The map could keep only one of them: a.txt and A.TXT both give the key A.TXT.
    if (contents.count(key) != 0) Finding("two entries fold to %s", key.c_str());
    contents[key] = {S_ISDIR(info.st_mode), S_ISREG(info.st_mode), info.st_size, info.st_blocks,
                     entry.path().lexically_relative(".").string()};
  }
  return contents;
}

std::string OutputKey(const uint8_t* name, size_t length) {
  std::string path;
  for (size_t i = 0; i < length; ++i) {
    uint8_t utf8[Utf8PerCp866];
    const uint8_t c = IsPathSeparator(name[i]) ? '/' : name[i];
    path.append(reinterpret_cast<const char*>(utf8), Cp866ToUtf8(c, utf8));
  }
  std::string key;
  size_t start = 0;
  // The bound includes path.size() so that an empty path takes one harmless pass; the last part
  // sets start to size + 1, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") key += (key.empty() ? "" : "/") + part;
    start = end + 1;
  }
  key = Fold(key);
  if (key.compare(0, 3, "IN/") == 0) key.replace(0, 2, "SUB");
  return key;
}

bool RefusedName(const uint8_t* name, size_t length) {
  return (NameFlawsOf(name, length) & LeavesFolder) != 0;
}

bool RefusedOnCreating(const uint8_t* name, size_t length) {
  if ((NameFlawsOf(name, length) & ControlByte) != 0) return true;
  // The first folder part that is not empty or "." is OUT, the link out of the folder.
  bool leading = true;
  size_t start = 0;
  // Only parts ended by a separator are examined, so a plain name OUT is not refused here. In
  // .\out\X the dot part leaves leading set and out matches; in SUB\OUT\X the part SUB clears it,
  // and the inner OUT is no link.
  for (size_t i = 0; i < length; ++i) {
    if (!IsPathSeparator(name[i])) continue;
    const size_t partLength = i - start;
    const uint8_t* part = name + start;
    const bool dot = partLength == 0 || (partLength == 1 && part[0] == '.');
    if (leading && !dot) {
      if (partLength == 3 && UpperCaseLetter(part[0]) == 'O' && UpperCaseLetter(part[1]) == 'U' &&
          UpperCaseLetter(part[2]) == 'T') {
        return true;
      }
      leading = false;
    }
    start = i + 1;
  }
  return false;
}

size_t OutputNameLengthOf(const uint8_t* slot) {
  return OutputNameLength(MemberNameOf(slot));
}

Listed ListedSlots(const Bytes& archive) {
  const plain::Listing listing = plain::ListAll(archive);
  Listed listed;
  listed.overflow = listing.overflow;
  // The pointers lead into the archive's own buffer, so the archive must outlive the result and
  // must not be resized meanwhile.
  for (int64_t position : listing.slots) listed.slots.push_back(archive.data() + position);
  return listed;
}

std::string RestoredProblem(const std::string& key, const FoundFile& found, const uint8_t* slot,
                            const Bytes& archive, bool complete) {
  char problem[512];
  if (found.isDirectory) return key + " is a folder";
  if (!found.isRegular) return key + " is no regular file";
  // A slot with such counts is expected to restore an empty file, so its size and offset are not
  // used.
  const bool countsBad = plain::HugeCounts(slot);
  const int64_t dataSize = countsBad ? 0 : plain::SizeOf(slot);
  const int64_t dataOffset = countsBad ? 0 : plain::OffsetOf(slot);
  if (found.size > dataSize || (complete && found.size != dataSize)) {
    snprintf(problem, sizeof problem, "%s holds %lld bytes; its DataSize is %lld", key.c_str(),
             static_cast<long long>(found.size), static_cast<long long>(dataSize));
    return problem;
  }
  // What the archive holds of the member, and a little of the zero bytes behind it.
  const int64_t held = std::max<int64_t>(
      0, std::min<int64_t>(static_cast<int64_t>(archive.size()) - dataOffset, found.size));
  // Zero bytes past the archive's end are made by extending the file, not by writing them.
  if (found.blocks * 512 > held + 65536) {
    snprintf(problem, sizeof problem,
             "%s of %lld bytes occupies %lld blocks; the archive holds %lld of its bytes",
             key.c_str(), static_cast<long long>(found.size), static_cast<long long>(found.blocks),
             static_cast<long long>(held));
    return problem;
  }
  // With an archive of 1000 bytes, an offset of 900 and a file of 300 bytes, held is 100: bytes 0
  // to 99 must equal the archive's and 100 to 299 must be zero. The cap of 4096 bytes past held
  // keeps a huge zero tail from being read whole.
  const size_t look = static_cast<size_t>(std::min<int64_t>(found.size, held + 4096));
  // Opens the spelling found on disk, because the folded key may not name the file where case
  // matters.
  const int fd = open(found.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open " + found.path;
  Bytes got(look);
  const bool read = look == 0 || pread(fd, got.data(), look, 0) == static_cast<ssize_t>(look);
  close(fd);
  if (!read) return "cannot read " + found.path;
  for (size_t i = 0; i < look; ++i) {
    const uint8_t expected =
        static_cast<int64_t>(i) < held ? archive[static_cast<size_t>(dataOffset) + i] : 0;
    if (got[i] != expected) {
      snprintf(problem, sizeof problem, "%s byte %zu is %02X, not %02X", key.c_str(), i, got[i],
               expected);
      return problem;
    }
  }
  return "";
}

void CheckFixtures(const Bytes& archive, const std::map<std::string, FoundFile>& contents,
                   const std::set<std::string>& named) {
  // ARC and RO.TXT have no exemption through named: they must keep their bytes even when a member
  // bears their name.
  if (ReadWhole("ARC") != archive) Finding("the archive changed");
  if (ReadWhole("RO.TXT") != ReadOnlyText) Finding("the read-only file changed");
  if (contents.count("SUB") == 0 || !contents.at("SUB").isDirectory) Finding("SUB is gone");
  // A member of this name may replace the file, so its old contents are required only when none
  // does.
  if (named.count("OLD.TXT") == 0 && ReadWhole("OLD.TXT") != OldText) Finding("OLD.TXT changed");
  for (const std::string& key : LinkFixtures) {
    if (named.count(key) == 0 && !LinkFixtureIntact(key)) Finding("%s changed", key.c_str());
  }
}
