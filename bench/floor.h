/* What the floors share: the archive's layout and its little-endian counts. */
#ifndef FLOOR_H
#define FLOOR_H

#include <stdint.h>

/* With these numbers the Directory takes 22 * 150 = 3300 bytes, so a new archive's first member
   starts at 3300. */
enum { SlotSize = 22, SlotCount = 150, DirectorySize = SlotSize * SlotCount, BlockSize = 2048 };

/* Each byte is widened before its shift, since a promoted int would overflow at p[3] << 24 from
   128 up. */
static inline uint32_t le32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline void put_le32(uint32_t v, unsigned char* p) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

static inline int is_free(const unsigned char* slot) {
  return slot[0] == 0 && slot[1] == 0;
}

#endif
