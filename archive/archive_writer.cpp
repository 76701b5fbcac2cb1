// Building archive images: the header, every member's stored bytes padded
// to a multiple of 16, and the directory, stored as the header's Flags say.
// Every integer is written byte by byte in little-endian order, so the
// image is the same on any machine that builds it.
#include "archive/archive_writer.h"

#include <string.h>

#include <algorithm>

#include "archive/archive_format.h"
#include "archive/compress.h"
#include "archive/descramble.h"
#include "platform/platform.h"

namespace {

const uint8_t kMagic[4] = {'J', 'Q', '2', 0};

void PutUint32(uint8_t* at, uint32_t value) {
  at[0] = (uint8_t)value;
  at[1] = (uint8_t)(value >> 8);
  at[2] = (uint8_t)(value >> 16);
  at[3] = (uint8_t)(value >> 24);
}

// Names are file names in the system code page. The second byte of a
// double-byte character may have the value of a backslash, so the name is
// walked by characters and a backslash only counts where it is a character
// of its own; a slash is never such a second byte and is refused anywhere.
bool NameAcceptable(const std::string& name, std::string* error) {
  if (name.empty()) {
    *error = "a member name is empty";
    return false;
  }
  if (name.size() >= ARCHIVE_NAME_SIZE) {
    *error = "member name too long (259 bytes at most): " + name;
    return false;
  }
  if (name.find('\0') != std::string::npos) {
    *error = "member name contains a zero byte";
    return false;
  }
  bool separator = name.find('/') != std::string::npos;
  for (size_t i = 0; i < name.size() && !separator; i++) {
    unsigned char c = (unsigned char)name[i];
    if (SysIsLeadByte(c) && i + 1 < name.size()) {
      i++;  // the trailing byte is part of the character
      continue;
    }
    separator = c == '\\';
  }
  if (separator) {
    *error = "member name contains a folder separator: " + name;
    return false;
  }
  return true;
}

void PutRecord(uint8_t* record, const ArchiveWriterMember& member,
               bool compressed, uint32_t storedSize) {
  memset(record, 0, ARCHIVE_ENTRY_SIZE);
  memcpy(record, member.Name.data(), member.Name.size());
  record[260] = compressed ? ARCHIVE_ENTRY_COMPRESSED : ARCHIVE_ENTRY_STORED;
  record[262] = member.Scramble ? 1 : 0;
  PutUint32(record + 264, (uint32_t)member.FileTime);
  PutUint32(record + 268, (uint32_t)(member.FileTime >> 32));
  PutUint32(record + 272, (uint32_t)member.Bytes.size());
  PutUint32(record + 276, storedSize);
}

}  // namespace

static bool FlagsAcceptable(uint32_t directoryFlags, std::string* error) {
  if (directoryFlags <= (ARCHIVE_DIRECTORY_COMPRESSED | ARCHIVE_DIRECTORY_SCRAMBLED))
    return true;
  *error = "directory flags must be 0 to 3";
  return false;
}

static const uint8_t kZeros[ARCHIVE_HEADER_SIZE] = {0};

ArchiveBuilder::ArchiveBuilder(ArchiveSink sink, uint32_t directoryFlags,
                               CompressLevel directoryLevel)
    : sink_(std::move(sink)),
      directoryFlags_(directoryFlags),
      directoryLevel_(directoryLevel) {}

bool ArchiveBuilder::Append(const uint8_t* bytes, size_t size,
                            std::string* error) {
  if (size_ + size > 0xFFFFFFFFu) {
    *error = "archive larger than 4 GiB";
    return false;
  }
  if (size != 0 && !sink_.Append(bytes, size)) {
    *error = "cannot write the archive";
    return false;
  }
  size_ += size;
  return true;
}

bool ArchiveBuilder::Overwrite(uint64_t offset, const uint8_t* bytes,
                               size_t size, std::string* error) {
  if (size != 0 && !sink_.Overwrite(offset, bytes, size)) {
    *error = "cannot write the archive";
    return false;
  }
  return true;
}

// Lays `size` stored bytes down from offset `start`, scrambled when asked:
// over the `written` bytes already there, then appended. Scrambled a piece
// at a time in a buffer of its own, so a member is never copied whole.
bool ArchiveBuilder::StoreFrom(uint64_t start, uint64_t written,
                               const uint8_t* bytes, uint32_t size,
                               bool scramble, std::string* error) {
  std::vector<uint8_t> piece;
  for (uint32_t at = 0; at < size;) {
    uint32_t n = std::min<uint32_t>(size - at, 1u << 20);
    if (at < written && at + n > written) n = (uint32_t)(written - at);
    const uint8_t* p = bytes + at;
    if (scramble) {
      piece.assign(p, p + n);
      DescramblePiece(piece.data(), n, at, size);
      p = piece.data();
    }
    if (at < written ? !Overwrite(start + at, p, n, error) : !Append(p, n, error))
      return false;
    at += n;
  }
  return true;
}

// A compressed member whose stream goes to the sink as it is made. A
// member that may not grow is given up as soon as its stream reaches the
// member's size (it could only end larger) and stored over what was
// written; otherwise the stream, complete and so of known length, is read
// back and scrambled where it lies.
bool ArchiveBuilder::AddStreamed(const ArchiveWriterMember& member,
                                 bool* compressed, uint32_t* storedSize,
                                 std::string* error) {
  const uint64_t start = size_;
  const uint64_t memberSize = member.Bytes.size();
  uint64_t appended = 0;
  bool grew = false;
  auto take = [&](const uint8_t* bytes, size_t count) {
    if (member.OnlyIfSmaller && appended + count >= memberSize) {
      grew = true;
      return false;
    }
    appended += count;
    return Append(bytes, count, error);
  };
  if (!CompressTo(member.Bytes.data(), member.Bytes.size(), member.Level, take,
                  member.Threads, member.Progress)) {
    if (!grew) return false;  // the sink failed: *error says how
    *compressed = false;
    *storedSize = (uint32_t)memberSize;
    return StoreFrom(start, appended, member.Bytes.data(), *storedSize,
                     member.Scramble, error);
  }
  // Every piece of the stream went through `take`.
  const uint64_t streamSize = appended;
  *storedSize = (uint32_t)streamSize;  // below 4 GiB: Append checked
  if (!member.Scramble) return true;
  std::vector<uint8_t> piece;
  for (uint64_t at = 0; at < streamSize;) {
    const size_t n = (size_t)std::min<uint64_t>(streamSize - at, 1u << 20);
    piece.resize(n);
    if (!sink_.Read(start + at, piece.data(), n)) {
      *error = "cannot read the archive back";
      return false;
    }
    DescramblePiece(piece.data(), (uint32_t)n, (uint32_t)at, *storedSize);
    if (!Overwrite(start + at, piece.data(), n, error)) return false;
    at += n;
  }
  return true;
}

// What every member is checked for, and the header's place before the
// first one (written as zeros, completed by Finish).
bool ArchiveBuilder::Begin(const ArchiveWriterMember& member, std::string* error) {
  if (!FlagsAcceptable(directoryFlags_, error)) return false;
  if (ARCHIVE_HEADER_SIZE + directory_.size() + ARCHIVE_ENTRY_SIZE > 0xFFFFFFFFu) {
    *error = "too many members";
    return false;
  }
  if (!Acceptable(member, error)) return false;
  return size_ != 0 || Append(kZeros, ARCHIVE_HEADER_SIZE, error);
}

bool ArchiveBuilder::Acceptable(const ArchiveWriterMember& member, std::string* error) {
  if (!NameAcceptable(member.Name, error)) return false;
  if (member.Bytes.size() > 0xFFFFFFFFu) {
    *error = "member larger than 4 GiB: " + member.Name;
    return false;
  }
  return true;
}

// The padding after a member's stored bytes, and its directory record.
bool ArchiveBuilder::Complete(const ArchiveWriterMember& member, bool compressed,
                              uint32_t storedSize, std::string* error) {
  // Padding to the next multiple of 16.
  if (!Append(kZeros, (size_t)(-size_ & 15u), error)) return false;
  directory_.resize(directory_.size() + ARCHIVE_ENTRY_SIZE);
  PutRecord(directory_.data() + directory_.size() - ARCHIVE_ENTRY_SIZE, member,
            compressed, storedSize);
  return true;
}

bool ArchiveBuilder::Add(const ArchiveWriterMember& member, std::string* error) {
  if (!Begin(member, error)) return false;
  // Compressed first, then scrambled: the scrambling covers exactly the
  // StoredSize bytes that a reader descrambles before it decompresses.
  bool compressed = member.Compress;
  uint32_t storedSize = 0;
  if (compressed && sink_.Read) {
    if (!AddStreamed(member, &compressed, &storedSize, error)) return false;
    return Complete(member, compressed, storedSize, error);
  }
  return StorePrepared(member, Prepare(member), error);
}

ArchiveBuilder::Prepared ArchiveBuilder::Prepare(const ArchiveWriterMember& member) {
  Prepared prepared;
  if (!member.Compress) return prepared;
  const uint64_t memberSize = member.Bytes.size();
  std::vector<uint8_t>& stream = prepared.Stream;
  auto take = [&](const uint8_t* bytes, size_t count) {
    if (member.OnlyIfSmaller && stream.size() + count >= memberSize) return false;
    stream.insert(stream.end(), bytes, bytes + count);
    return true;
  };
  prepared.Compressed =
      CompressTo(member.Bytes.data(), member.Bytes.size(), member.Level, take,
                 member.Threads, member.Progress);
  if (!prepared.Compressed) std::vector<uint8_t>().swap(stream);
  return prepared;
}

bool ArchiveBuilder::AddPrepared(const ArchiveWriterMember& member,
                                 const Prepared& prepared, std::string* error) {
  return Begin(member, error) && StorePrepared(member, prepared, error);
}

bool ArchiveBuilder::StorePrepared(const ArchiveWriterMember& member,
                                   const Prepared& prepared, std::string* error) {
  const std::vector<uint8_t>& stored =
      prepared.Compressed ? prepared.Stream : member.Bytes;
  if (stored.size() > 0xFFFFFFFFu) {
    *error = "stored member larger than 4 GiB: " + member.Name;
    return false;
  }
  const uint32_t storedSize = (uint32_t)stored.size();
  if (!StoreFrom(size_, 0, stored.data(), storedSize, member.Scramble, error))
    return false;
  return Complete(member, prepared.Compressed, storedSize, error);
}

bool ArchiveBuilder::Finish(std::string* error) {
  if (!FlagsAcceptable(directoryFlags_, error)) return false;
  if (size_ == 0 && !Append(kZeros, ARCHIVE_HEADER_SIZE, error)) return false;
  const uint32_t directoryOffset = (uint32_t)size_;
  const uint32_t entryCount = (uint32_t)(directory_.size() / ARCHIVE_ENTRY_SIZE);
  std::vector<uint8_t> directory;
  if (directoryFlags_ & ARCHIVE_DIRECTORY_COMPRESSED) {
    // One stream of the whole record area. Its scrambling is keyed by the
    // length from DirectoryOffset to the end of the image, which the stream
    // fills, since nothing follows the directory.
    directory = Compress(directory_.data(), directory_.size(), directoryLevel_);
  } else {
    directory.swap(directory_);
  }
  if (size_ + directory.size() > 0xFFFFFFFFu) {
    *error = "archive larger than 4 GiB";
    return false;
  }
  if (directoryFlags_ & ARCHIVE_DIRECTORY_SCRAMBLED) {
    Descramble(directory.data(), (uint32_t)directory.size());
  }
  if (!Append(directory.data(), directory.size(), error)) return false;

  uint8_t header[ARCHIVE_HEADER_SIZE];
  memcpy(header, kMagic, sizeof kMagic);
  PutUint32(header + 4, directoryFlags_);
  PutUint32(header + 8, directoryOffset);
  PutUint32(header + 12, entryCount);
  return Overwrite(0, header, sizeof header, error);
}

bool WriteArchive(const std::vector<ArchiveWriterMember>& members,
                  uint32_t directoryFlags, std::vector<uint8_t>* image,
                  std::string* error, const ArchiveWriterProgress& progress) {
  image->clear();
  if (!FlagsAcceptable(directoryFlags, error)) return false;
  if ((uint64_t)members.size() * ARCHIVE_ENTRY_SIZE + ARCHIVE_HEADER_SIZE >
      0xFFFFFFFFu) {
    *error = "too many members";
    return false;
  }
  std::vector<uint8_t> out;
  ArchiveSink sink;
  sink.Append = [&out](const uint8_t* bytes, size_t size) {
    out.insert(out.end(), bytes, bytes + size);
    return true;
  };
  sink.Overwrite = [&out](uint64_t offset, const uint8_t* bytes, size_t size) {
    memcpy(out.data() + offset, bytes, size);
    return true;
  };
  sink.Read = [&out](uint64_t offset, uint8_t* bytes, size_t size) {
    memcpy(bytes, out.data() + offset, size);
    return true;
  };
  ArchiveBuilder builder(std::move(sink), directoryFlags);
  uint64_t contentBytes = 0;
  for (size_t i = 0; i < members.size(); i++) {
    if (!builder.Add(members[i], error)) return false;
    contentBytes += members[i].Bytes.size();
    if (progress) progress(i + 1, contentBytes);
  }
  if (!builder.Finish(error)) return false;
  image->swap(out);
  return true;
}
