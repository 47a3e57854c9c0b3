#pragma once
// Checksums of members' bytes for manifests: SHA-256 and MD5 through nettle, CRC-32 (the one of
// zip and gzip) of its own.

#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum class ChecksumKind { Sha256, Md5, Crc32 };

// The kind a --sum word names ("sha256", "md5", "crc32"); false for any other word.
bool ChecksumKindNamed(const char* word, ChecksumKind& kind);
// The word of a kind, as --sum takes it and JSON names the field.
const char* ChecksumName(ChecksumKind kind);

class Checksum {
 public:
  explicit Checksum(ChecksumKind kind);
  void Add(const void* bytes, size_t count);
  // The checksum of all bytes added, in lower-case hex.
  std::string Hex();

 private:
  ChecksumKind kind_;
  sha256_ctx sha256_;
  md5_ctx md5_;
  uint32_t crc32_ = 0xFFFFFFFFu;
};
