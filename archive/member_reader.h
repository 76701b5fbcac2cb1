// Reading one member's content piece by piece, in a fixed amount of memory
// whatever the member's size: the stored bytes are descrambled as they are
// read and decoded through a window that holds only the history matches
// need. Used to write members to files (the updater and patchmaker) and to
// check them (patchmaker test).
#ifndef UPDATER_ARCHIVE_MEMBER_READER_H
#define UPDATER_ARCHIVE_MEMBER_READER_H

#include <stdint.h>

#include "archive/archive_format.h"
#include "archive/decompress.h"

// Stored bytes taken from the image at a time for descrambling.
#define MEMBER_INPUT_PIECE 65536u
// Output handed on at a time; the window holds this after the history.
#define MEMBER_OUTPUT_PIECE 262144u
// Stored bytes handed on at a time for a member kept as is and unscrambled,
// straight from the image.
#define MEMBER_STORED_PIECE (1u << 20)

struct MemberReader {
  const uint8_t* Stored;  // the member's stored bytes in the image
  uint32_t StoredSize;
  uint32_t UnpackedSize;
  int Scrambled;
  int Compressed;
  uint32_t Fetched;    // stored bytes taken from the image so far
  uint32_t HandedOn;   // content bytes handed on so far
  uint8_t* Block;      // the reader's one memory block, or null
  uint8_t* Input;      // descrambled stored bytes (inside Block)
  StreamDecoder Decoder;
  uint8_t* WindowFrom;  // the window's bytes from here to Out are not handed on
  int Ended;           // the stream's end code has been decoded
  int SlideFirst;      // the window is to slide before decoding goes on
};

// Prepares to read the member of `entry` whose stored bytes start at
// `stored`. Makes the reader's one block (at most about 330 KiB) when the
// member needs it. 0 for a member whose sizes cannot be right (refused before
// any allocation) or, with *allocFailed set, when the block cannot be had.
int OpenMemberReader(MemberReader* reader, const ArchiveEntry* entry,
                     const uint8_t* stored, int* allocFailed);
// The next piece of the content: 1 with *piece and *count set, *count 0
// once the whole content has been handed on; 0 when the stored bytes turn
// out not to decode to UnpackedSize bytes. A piece is valid until the next
// call.
int ReadMemberPiece(MemberReader* reader, const uint8_t** piece, uint32_t* count);
// Releases the reader's block.
void CloseMemberReader(MemberReader* reader);

#endif
