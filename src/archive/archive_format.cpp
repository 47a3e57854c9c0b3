/*
 * Composes slots with the name cut or zero-padded to its fixed field, and takes member names back
 * out.
 */
#include "archive/archive_format.h"

void ComposeSlot(const Text& name, int32_t dataOffset, int32_t dataSize, uint8_t* slot) {
  for (int32_t i = 0; i < SlotNameSize; ++i) slot[i] = i < name.length ? name.chars[i] : 0;
  EncodeLe32(dataOffset, slot + DataOffsetAt);
  EncodeLe32(dataSize, slot + DataSizeAt);
}

Text MemberNameOf(const uint8_t* slot) {
  return MakeText(slot, MemberNameLength);
}
