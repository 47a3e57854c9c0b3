#pragma once
// The read-only file system that qov mount serves through libfuse3's low-level interface: a
// folder for every folder part of the members' paths and a file for every member, whose bytes
// the kernel takes from the archive's own descriptor, at their offset, as it asks for them.

#define FUSE_USE_VERSION 314
#include <fuse_lowlevel.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <qov.h>

#include "module/module_host_services.h"
#include "module/mount_sequential_runs.h"
#include "services/member_paths.h"

class MemberFileSystem {
 public:
  // `fd` is the archive at `archivePath`, open for reading, kept open by the caller while this
  // lives; `entries` and `paths` are the members and their paths, in the same order. Every file
  // and folder has the owner, group and times of `attributes`, and its mode less `umask`.
  MemberFileSystem(int fd, const std::string& archivePath, const std::vector<qov_entry>& entries,
                   const std::vector<MemberPath>& paths, const FileAttributes& attributes,
                   unsigned umask);

  // The reads served at once: the loop that serves the requests runs no more threads than this.
  static constexpr unsigned Readers = 16;
  // The most the kernel asks for in one read: a reply of so many bytes of the archive, its
  // pages at any offset and the reply's header, fits the pipe of 1 MiB through which libfuse
  // moves the pages into the reply; a larger one libfuse copies through memory instead.
  static constexpr unsigned ReadLimit = 1024 * 1024 - 4 * 4096;
  ~MemberFileSystem();
  MemberFileSystem(const MemberFileSystem&) = delete;
  MemberFileSystem& operator=(const MemberFileSystem&) = delete;

  static const fuse_lowlevel_ops Operations;

  // Once the kernel has taken the file system's parameters, which it does when it first asks
  // anything, the read-ahead of `device` is set to `kib` KiB (see SetReadAhead()).
  void SetReadAheadLater(const std::string& device, unsigned kib);

 private:
  struct Node {
    fuse_ino_t parent = FUSE_ROOT_ID;
    bool folder = true;
    uint64_t offset = 0;  // of a file's bytes in the archive
    uint64_t size = 0;
    unsigned subfolders = 0;
    std::map<std::string, fuse_ino_t> children;  // of a folder, by name
    // The same by FoldName(): a name looked up in another case finds the first child of that
    // name but for case, as extract's names do.
    std::map<std::string, fuse_ino_t> folded;
  };

  fuse_ino_t AddNode(fuse_ino_t parent, const std::string& name, bool folder);
  const Node* Find(fuse_ino_t ino) const;
  void Describe(fuse_ino_t ino, const Node& node, struct stat& attributes) const;

  // Said once, however many reads fail for it.
  void ReportCutShort();

  static MemberFileSystem& Of(fuse_req_t request);
  static void Initialise(void* data, fuse_conn_info* connection);
  static void Lookup(fuse_req_t request, fuse_ino_t parent, const char* name);
  static void Forget(fuse_req_t request, fuse_ino_t ino, uint64_t lookups);
  static void GetAttributes(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void SetAttributes(fuse_req_t request, fuse_ino_t ino, struct stat* attributes, int valid,
                            fuse_file_info* file);
  static void Open(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void Read(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                   fuse_file_info* file);
  static void OpenListing(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file);
  static void ReadListing(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                          fuse_file_info* file);
  static void FileSystemStatus(fuse_req_t request, fuse_ino_t ino);

  int fd_;
  std::string archivePath_;
  FileAttributes attributes_;
  unsigned umask_;
  std::vector<Node> nodes_;  // inode i is nodes_[i - 1]; the root is FUSE_ROOT_ID
  uint64_t totalBytes_ = 0;
  std::string readAheadDevice_;
  unsigned readAheadKib_ = 0;
  std::once_flag readAheadSet_;
  // Whether the kernel opens the files, and the folders, itself once Open() (OpenListing()) has
  // said ENOSYS.
  bool kernelOpens_ = false;
  bool kernelOpensFolders_ = false;
  std::once_flag cutShortReported_;
  std::optional<SequentialRuns> runs_;  // by inode less one
};
