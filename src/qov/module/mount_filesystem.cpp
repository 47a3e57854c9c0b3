#include "module/mount_filesystem.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "module/program_services.h"

namespace {

// Nothing in the file system changes while it is mounted, so the kernel may keep what it
// learns for as long as it likes.
constexpr double CacheSeconds = 86400.0;

// Reads of fewer bytes are copied through memory, as libfuse would copy them anyway.
constexpr size_t SplicedRead = 2 * 4096;

}  // namespace

MemberFileSystem::MemberFileSystem(int fd, const std::string& archivePath,
                                   const std::vector<qov_entry>& entries,
                                   const std::vector<MemberPath>& paths,
                                   const FileAttributes& attributes, unsigned umask)
    : fd_(fd), archivePath_(archivePath), attributes_(attributes), umask_(umask) {
  nodes_.emplace_back();  // the root
  for (size_t i = 0; i < paths.size(); ++i) {
    fuse_ino_t folder = FUSE_ROOT_ID;
    const std::string& path = paths[i].path;
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
      const std::string part = path.substr(start, slash - start);
      const auto found = nodes_[folder - 1].children.find(part);
      folder =
          found != nodes_[folder - 1].children.end() ? found->second : AddNode(folder, part, true);
      start = slash + 1;
    }
    const qov_entry& entry = entries[i];
    const fuse_ino_t file = AddNode(folder, path.substr(start), false);
    Node& node = nodes_[file - 1];
    node.offset = entry.data_offset;
    // Only what the archive holds: a member cut short ends where the archive does.
    node.size = std::min(entry.held, entry.data_size);
    totalBytes_ += node.size;
  }
  runs_.emplace(nodes_.size());
}

MemberFileSystem::~MemberFileSystem() = default;

fuse_ino_t MemberFileSystem::AddNode(fuse_ino_t parent, const std::string& name, bool folder) {
  nodes_.emplace_back();
  const fuse_ino_t ino = nodes_.size();
  nodes_.back().parent = parent;
  nodes_.back().folder = folder;
  nodes_[parent - 1].children.emplace(name, ino);
  nodes_[parent - 1].folded.emplace(FoldName(name), ino);
  if (folder) ++nodes_[parent - 1].subfolders;
  return ino;
}

const MemberFileSystem::Node* MemberFileSystem::Find(fuse_ino_t ino) const {
  return ino >= 1 && ino <= nodes_.size() ? &nodes_[ino - 1] : nullptr;
}

void MemberFileSystem::Describe(fuse_ino_t ino, const Node& node, struct stat& attributes) const {
  attributes = {};
  attributes.st_ino = ino;
  attributes.st_mode = node.folder ? S_IFDIR | (0555 & ~umask_) : S_IFREG | (0444 & ~umask_);
  attributes.st_nlink = node.folder ? 2 + node.subfolders : 1;
  attributes.st_uid = attributes_.owner;
  attributes.st_gid = attributes_.group;
  attributes.st_size = static_cast<off_t>(node.size);
  attributes.st_blocks = static_cast<blkcnt_t>((node.size + 511) / 512);
  attributes.st_atim.tv_sec = attributes_.accessed;
  attributes.st_mtim.tv_sec = attributes_.modified;
  attributes.st_ctim.tv_sec = attributes_.changed;
}

void MemberFileSystem::ReportCutShort() {
  std::call_once(cutShortReported_, [this] {
    Error(archivePath_, _("cut short while mounted: reads of the bytes it lost fail"));
  });
}

void MemberFileSystem::SetReadAheadLater(const std::string& device, unsigned kib) {
  readAheadDevice_ = device;
  readAheadKib_ = kib;
}

MemberFileSystem& MemberFileSystem::Of(fuse_req_t request) {
  MemberFileSystem& system = *static_cast<MemberFileSystem*>(fuse_req_userdata(request));
  // The kernel's answer to INIT sets the read-ahead too; only after it does a setting stay.
  std::call_once(system.readAheadSet_,
                 [&system] { SetReadAhead(system.readAheadDevice_, system.readAheadKib_); });
  return system;
}

void MemberFileSystem::Initialise(void* data, fuse_conn_info* connection) {
  MemberFileSystem& system = *static_cast<MemberFileSystem*>(data);
  system.kernelOpens_ = (connection->capable & FUSE_CAP_NO_OPEN_SUPPORT) != 0;
  system.kernelOpensFolders_ = (connection->capable & FUSE_CAP_NO_OPENDIR_SUPPORT) != 0;
  // The bytes of a read go from the archive's pages into the reply without a copy of ours.
  connection->want |= connection->capable & FUSE_CAP_SPLICE_WRITE;
  connection->max_read = ReadLimit;
}

void MemberFileSystem::Lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
  const MemberFileSystem& system = Of(request);
  const Node* folder = system.Find(parent);
  if (folder == nullptr || !folder->folder) {
    fuse_reply_err(request, ENOTDIR);
    return;
  }
  fuse_ino_t ino = 0;
  if (const auto exact = folder->children.find(name); exact != folder->children.end()) {
    ino = exact->second;
  } else if (const auto folded = folder->folded.find(FoldName(name));
             folded != folder->folded.end()) {
    ino = folded->second;
  } else {
    fuse_reply_err(request, ENOENT);
    return;
  }
  fuse_entry_param entry = {};
  entry.ino = ino;
  entry.attr_timeout = CacheSeconds;
  entry.entry_timeout = CacheSeconds;
  system.Describe(ino, *system.Find(ino), entry.attr);
  fuse_reply_entry(request, &entry);
}

void MemberFileSystem::Forget(fuse_req_t request, fuse_ino_t, uint64_t) {
  // Every node lives as long as the file system.
  fuse_reply_none(request);
}

void MemberFileSystem::GetAttributes(fuse_req_t request, fuse_ino_t ino, fuse_file_info*) {
  const MemberFileSystem& system = Of(request);
  const Node* node = system.Find(ino);
  if (node == nullptr) {
    fuse_reply_err(request, ENOENT);
    return;
  }
  struct stat attributes;
  system.Describe(ino, *node, attributes);
  fuse_reply_attr(request, &attributes, CacheSeconds);
}

void MemberFileSystem::SetAttributes(fuse_req_t request, fuse_ino_t, struct stat*, int,
                                     fuse_file_info*) {
  fuse_reply_err(request, EROFS);
}

void MemberFileSystem::Open(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file) {
  const Node* node = Of(request).Find(ino);
  if (node == nullptr) {
    fuse_reply_err(request, ENOENT);
  } else if (node->folder) {
    fuse_reply_err(request, EISDIR);
  } else if ((file->flags & O_ACCMODE) != O_RDONLY || (file->flags & O_TRUNC) != 0) {
    fuse_reply_err(request, EROFS);
  } else if (Of(request).kernelOpens_) {
    // From here on the kernel opens every file itself, with no round trip to us, keeping its
    // cache from one open to the next; the mount being read-only refuses every write.
    fuse_reply_err(request, ENOSYS);
  } else {
    // The bytes never change: what the kernel read once it keeps for every later open.
    file->keep_cache = 1;
    file->noflush = 1;
    fuse_reply_open(request, file);
  }
}

void MemberFileSystem::Read(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                            fuse_file_info*) {
  MemberFileSystem& system = Of(request);
  const Node* node = system.Find(ino);
  if (node == nullptr || node->folder) {
    fuse_reply_err(request, node == nullptr ? ENOENT : EISDIR);
    return;
  }
  if (offset < 0 || static_cast<uint64_t>(offset) >= node->size) {
    fuse_reply_buf(request, nullptr, 0);
    return;
  }
  const size_t wanted =
      static_cast<size_t>(std::min<uint64_t>(size, node->size - static_cast<uint64_t>(offset)));
  const uint64_t from = node->offset + static_cast<uint64_t>(offset);
  // A short reply would tell the kernel that the file ends there: bytes that the archive lost
  // since it was mounted are an error instead.
  if (wanted >= SplicedRead) {
    int64_t archiveSize = 0;
    if (RegularFileSize(system.fd_, archiveSize) == 0 &&
        static_cast<uint64_t>(archiveSize) >= from + wanted) {
      // libfuse moves the archive's pages into the reply, and the kernel copies them once, where
      // a read into memory and a write from there would copy them twice.
      fuse_bufvec bytes = FUSE_BUFVEC_INIT(wanted);
      bytes.buf[0].flags = static_cast<fuse_buf_flags>(FUSE_BUF_IS_FD | FUSE_BUF_FD_SEEK);
      bytes.buf[0].fd = system.fd_;
      bytes.buf[0].pos = static_cast<off_t>(from);
      fuse_reply_data(request, &bytes, static_cast<fuse_buf_copy_flags>(0));
      // After the reply, so that the reader does not wait for it. Advice only: a failure
      // costs nothing but the wait it would have spared.
      const SequentialRuns::Span ahead =
          system.runs_->After(ino - 1, static_cast<uint64_t>(offset),
                              static_cast<uint64_t>(offset) + wanted, node->size);
      if (!ahead.empty()) {
        host::Prefetch(system.fd_, static_cast<int64_t>(node->offset + ahead.from),
                       static_cast<int64_t>(ahead.to - ahead.from));
      }
      return;
    }
    if (archiveSize < 0) {
      fuse_reply_err(request, static_cast<int>(-archiveSize));
      return;
    }
  } else {
    thread_local std::vector<char> buffer;
    if (buffer.size() < wanted) buffer.resize(wanted);
    size_t got = 0;
    if (const int error =
            host::ReadFullAt(system.fd_, buffer.data(), wanted, static_cast<int64_t>(from), got)) {
      fuse_reply_err(request, error);
      return;
    }
    if (got == wanted) {
      fuse_reply_buf(request, buffer.data(), wanted);
      return;
    }
  }
  system.ReportCutShort();
  fuse_reply_err(request, EIO);
}

void MemberFileSystem::OpenListing(fuse_req_t request, fuse_ino_t ino, fuse_file_info* file) {
  const Node* node = Of(request).Find(ino);
  if (node == nullptr) {
    fuse_reply_err(request, ENOENT);
  } else if (!node->folder) {
    fuse_reply_err(request, ENOTDIR);
  } else if (Of(request).kernelOpensFolders_) {
    // As for files: the kernel opens every folder itself from here on, keeping its listing.
    fuse_reply_err(request, ENOSYS);
  } else {
    file->cache_readdir = 1;
    fuse_reply_open(request, file);
  }
}

void MemberFileSystem::ReadListing(fuse_req_t request, fuse_ino_t ino, size_t size, off_t offset,
                                   fuse_file_info*) {
  const MemberFileSystem& system = Of(request);
  const Node* node = system.Find(ino);
  if (node == nullptr || !node->folder) {
    fuse_reply_err(request, node == nullptr ? ENOENT : ENOTDIR);
    return;
  }
  // Entry k of the listing is ".", "..", then the children in name order; each entry's offset
  // is the number of the one after it.
  std::vector<char> reply(size);
  size_t used = 0;
  off_t index = 0;
  auto add = [&](const char* name, fuse_ino_t entryIno) {
    if (index++ < offset) return true;
    struct stat attributes = {};
    attributes.st_ino = entryIno;
    attributes.st_mode = system.Find(entryIno)->folder ? S_IFDIR : S_IFREG;
    const size_t needed =
        fuse_add_direntry(request, reply.data() + used, size - used, name, &attributes, index);
    if (needed > size - used) return false;
    used += needed;
    return true;
  };
  if (add(".", ino) && add("..", node->parent)) {
    for (const auto& [name, child] : node->children) {
      if (!add(name.c_str(), child)) break;
    }
  }
  fuse_reply_buf(request, reply.data(), used);
}

void MemberFileSystem::FileSystemStatus(fuse_req_t request, fuse_ino_t) {
  const MemberFileSystem& system = Of(request);
  struct statvfs status = {};
  status.f_bsize = 4096;
  status.f_frsize = 4096;
  status.f_blocks = (system.totalBytes_ + 4095) / 4096;
  status.f_files = system.nodes_.size();
  status.f_namemax = 255;
  status.f_flag = ST_RDONLY;
  fuse_reply_statfs(request, &status);
}

const fuse_lowlevel_ops MemberFileSystem::Operations = [] {
  fuse_lowlevel_ops operations = {};
  operations.init = Initialise;
  operations.lookup = Lookup;
  operations.forget = Forget;
  operations.getattr = GetAttributes;
  operations.setattr = SetAttributes;
  operations.open = Open;
  operations.read = Read;
  operations.opendir = OpenListing;
  operations.readdir = ReadListing;
  operations.statfs = FileSystemStatus;
  return operations;
}();
