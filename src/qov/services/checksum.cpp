/*
 * Computes one of three checksums over bytes that arrive in pieces and gives it as hex. The
 * constructor readies both nettle contexts whatever the kind, and Add and Hex then touch only the
 * state of the chosen one. Add may be called any number of times before Hex.
 */
#include "services/checksum.h"

#include <cstring>

namespace {

// The table holds the effect of eight bit steps for each byte value, and is built at the first
// call. Entry 128, for example, shifts down to 1 in seven steps, and the eighth makes it
// 0xEDB88320.
uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
  static const auto Table = [] {
    struct {
      uint32_t entries[256];
    } table = {};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t value = i;
      for (int bit = 0; bit < 8; ++bit)
        value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
      table.entries[i] = value;
    }
    return table;
  }();
  return Table.entries[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

std::string HexOf(const uint8_t* bytes, size_t count) {
  static const char Digits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    hex += Digits[bytes[i] >> 4];
    hex += Digits[bytes[i] & 0x0F];
  }
  return hex;
}

}  // namespace

bool ChecksumKindNamed(const char* word, ChecksumKind& kind) {
  for (ChecksumKind candidate : {ChecksumKind::Sha256, ChecksumKind::Md5, ChecksumKind::Crc32}) {
    if (std::strcmp(word, ChecksumName(candidate)) == 0) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

const char* ChecksumName(ChecksumKind kind) {
  switch (kind) {
    case ChecksumKind::Sha256:
      return "sha256";
    case ChecksumKind::Md5:
      return "md5";
    case ChecksumKind::Crc32:
      break;
  }
  return "crc32";
}

Checksum::Checksum(ChecksumKind kind) : kind_(kind) {
  sha256_init(&sha256_);
  md5_init(&md5_);
}

void Checksum::Add(const void* bytes, size_t count) {
  const auto* data = static_cast<const uint8_t*>(bytes);
  switch (kind_) {
    case ChecksumKind::Sha256:
      sha256_update(&sha256_, count, data);
      break;
    case ChecksumKind::Md5:
      md5_update(&md5_, count, data);
      break;
    case ChecksumKind::Crc32:
      for (size_t i = 0; i < count; ++i) crc32_ = Crc32Step(crc32_, data[i]);
      break;
  }
}

// nettle's digest calls reset their context, so a second Hex would describe no bytes at all for
// SHA-256 and MD5.
std::string Checksum::Hex() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  switch (kind_) {
    case ChecksumKind::Sha256:
      sha256_digest(&sha256_, SHA256_DIGEST_SIZE, digest);
      return HexOf(digest, SHA256_DIGEST_SIZE);
    case ChecksumKind::Md5:
      md5_digest(&md5_, MD5_DIGEST_SIZE, digest);
      return HexOf(digest, MD5_DIGEST_SIZE);
    case ChecksumKind::Crc32:
      break;
  }
  // The register starts as all ones and is inverted at the end, so no bytes give "00000000". The
  // highest byte is written first, whatever the machine's byte order.
  const uint32_t crc = ~crc32_;
  const uint8_t bytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                            static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  return HexOf(bytes, 4);
}
