// Reading a member piece by piece.
//
// The four storage forms take four roads:
//   - kept as is, unscrambled: pieces of the image itself, no memory at all;
//   - kept as is, scrambled: pieces copied into the input area and
//     descrambled there (the key of any word follows from its offset, so
//     descrambling a piece needs nothing of the pieces before it);
//   - compressed, unscrambled: the decoder reads the image directly, as one
//     piece, and writes into the window;
//   - compressed and scrambled: the input area is refilled from the image
//     and descrambled whenever the decoder has used it up, and the decoder
//     writes into the window.
// The window keeps STREAM_HISTORY bytes of output already handed on, since
// a later match may copy from them, and MEMBER_OUTPUT_PIECE bytes more; each
// time it fills, its new bytes are handed on and it slides.
#include "archive/member_reader.h"

#include <string.h>

#include "archive/descramble.h"
#include "platform/platform.h"

static const uint32_t WindowSize = STREAM_HISTORY + MEMBER_OUTPUT_PIECE;

// Takes the next stored bytes into the input area after the bytes the
// decoder has not used yet (fewer than STREAM_CODE_BYTES), descrambled, and
// points the decoder at them.
static void RefillInput(MemberReader* r) {
  StreamDecoder* d = &r->Decoder;
  const uint32_t unused = (uint32_t)(d->InEnd - d->In);
  if (unused) memmove(r->Input, d->In, unused);
  uint32_t take = MEMBER_INPUT_PIECE - unused;
  if (take > r->StoredSize - r->Fetched) take = r->StoredSize - r->Fetched;
  memcpy(r->Input + unused, r->Stored + r->Fetched, take);
  DescramblePiece(r->Input + unused, take, r->Fetched, r->StoredSize);
  r->Fetched += take;
  d->In = r->Input;
  d->InEnd = r->Input + unused + take;
  d->InputEnds = r->Fetched == r->StoredSize;
}

int OpenMemberReader(MemberReader* r, const ArchiveEntry* entry,
                     const uint8_t* stored, int* allocFailed) {
  memset(r, 0, sizeof *r);
  *allocFailed = 0;
  r->Stored = stored;
  r->StoredSize = entry->StoredSize;
  r->UnpackedSize = entry->UnpackedSize;
  r->Scrambled = entry->Scrambled == 1;
  r->Compressed = (entry->Flags & ARCHIVE_ENTRY_COMPRESSED) != 0;

  // Refused before any allocation: a compressed member that could never
  // expand to its UnpackedSize, and a member kept as is that claims more
  // content than it stores.
  if (r->Compressed ? !StreamCanExpand(r->UnpackedSize, r->StoredSize)
                    : r->UnpackedSize > r->StoredSize) {
    return 0;
  }

  uint32_t blockSize = 0;
  if (r->Scrambled) blockSize += MEMBER_INPUT_PIECE;
  if (r->Compressed) blockSize += WindowSize;
  if (blockSize != 0) {
    r->Block = (uint8_t*)SysAlloc(blockSize, 0);
    if (r->Block == 0) {
      *allocFailed = 1;
      return 0;
    }
  }
  r->Input = r->Block;
  if (!r->Compressed) return 1;

  StreamDecoder* d = &r->Decoder;
  uint8_t* window = r->Block + (r->Scrambled ? MEMBER_INPUT_PIECE : 0);
  StreamDecoderStart(d, window, WindowSize, r->UnpackedSize);
  r->WindowFrom = window;
  if (r->Scrambled) {
    d->In = d->InEnd = r->Input;
    RefillInput(r);
  } else {
    d->In = stored;
    d->InEnd = stored + r->StoredSize;
    d->InputEnds = 1;
    r->Fetched = r->StoredSize;
  }
  return 1;
}

// A member kept as is: its first UnpackedSize stored bytes.
static void ReadStoredPiece(MemberReader* r, const uint8_t** piece,
                            uint32_t* count) {
  uint32_t left = r->UnpackedSize - r->HandedOn;
  if (!r->Scrambled) {
    *count = left < MEMBER_STORED_PIECE ? left : MEMBER_STORED_PIECE;
    *piece = r->Stored + r->HandedOn;
  } else {
    *count = left < MEMBER_INPUT_PIECE ? left : MEMBER_INPUT_PIECE;
    memcpy(r->Input, r->Stored + r->HandedOn, *count);
    DescramblePiece(r->Input, *count, r->HandedOn, r->StoredSize);
    *piece = r->Input;
  }
  r->HandedOn += *count;
}

int ReadMemberPiece(MemberReader* r, const uint8_t** piece, uint32_t* count) {
  *piece = 0;
  *count = 0;
  if (!r->Compressed) {
    ReadStoredPiece(r, piece, count);
    return 1;
  }
  StreamDecoder* d = &r->Decoder;
  if (r->SlideFirst) {
    StreamSlideWindow(d);
    r->WindowFrom = d->Out;
    r->SlideFirst = 0;
  }
  while (!r->Ended) {
    StreamStatus status = StreamDecode(d);
    if (status == StreamMalformed) return 0;
    if (status == StreamNeedsInput) {
      RefillInput(r);
      continue;
    }
    if (status == StreamEnded) {
      r->Ended = 1;
      break;
    }
    // The window is full: hand on its new bytes; it slides at the next
    // call, once the caller is done with them.
    r->SlideFirst = 1;
    break;
  }
  *piece = r->WindowFrom;
  *count = (uint32_t)(d->Out - r->WindowFrom);
  r->WindowFrom = d->Out;
  r->HandedOn += *count;
  return 1;
}

void CloseMemberReader(MemberReader* r) {
  if (r->Block) SysFree(r->Block);
  r->Block = 0;
}
