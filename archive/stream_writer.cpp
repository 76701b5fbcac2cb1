// The stream writer: control bits and data bytes in the decoder's order.

#include <stdlib.h>

#include "archive/stream_encoder.h"

StreamWriter::StreamWriter(std::vector<uint8_t>* out) : out_(out) {}

StreamWriter::StreamWriter(
    std::vector<uint8_t>* out,
    const std::function<bool(const uint8_t*, size_t)>* sink, size_t hold)
    : out_(out), sink_(sink), hold_(hold) {}

// Called when a new control word is due, the last one stored: nothing
// written so far changes again.
void StreamWriter::HandOn() {
  if (!sinkFailed_ && !(*sink_)(out_->data(), out_->size())) sinkFailed_ = true;
  out_->clear();
}

void StreamWriter::StoreWord() {
  if (!haveWord_) return;
  uint8_t* p = out_->data() + wordAt_;
  p[0] = (uint8_t)word_;
  p[1] = (uint8_t)(word_ >> 8);
  p[2] = (uint8_t)(word_ >> 16);
  p[3] = (uint8_t)(word_ >> 24);
}

void StreamWriter::Bit(uint32_t bit) {
  if (used_ == 32) {
    // The decoder needs a new word for this bit: it lies here, after every
    // data byte written so far.
    StoreWord();
    if (sink_ && out_->size() > hold_) HandOn();
    wordAt_ = out_->size();
    out_->resize(wordAt_ + 4);
    word_ = 0;
    used_ = 0;
    haveWord_ = true;
  }
  word_ |= (bit & 1) << (31 - used_);
  used_++;
}

void StreamWriter::Bits(uint32_t value, uint32_t count) {
  if (count < 32 && used_ + count <= 32 && used_ > 0 && used_ < 32) {
    // All of them fit in the current word.
    word_ |= (value & ((1u << count) - 1)) << (32 - used_ - count);
    used_ += count;
    return;
  }
  while (count > 0) {
    count--;
    Bit(value >> count);
  }
}

void StreamWriter::Byte(uint32_t byte) { out_->push_back((uint8_t)byte); }

void StreamWriter::Literal(uint8_t byte) {
  Bit(1);
  Byte(byte);
}

void StreamWriter::ShortMatch(uint32_t distance) {
  if (distance == 0 || distance > ShortFarDistance) abort();
  uint32_t v = distance - 1;
  if (v < 256) {
    Bits(2, 3);  // 0 1 0
    Byte(v);
  } else {
    Bits(3, 3);  // 0 1 1
    Byte((v - 256) >> 3);
    Bits((v - 256) & 7, 3);
  }
}

void StreamWriter::LongMatch(uint32_t length, uint32_t distance) {
  if (length < LongMatchMinLength || length > LongMatchMaxLength ||
      distance == 0 || distance > LongMatchMaxDistance) {
    abort();
  }
  Bits(0, 2);
  uint32_t d = distance - 1;
  if (d < 512) {
    Bit(1);
    Byte(d >> 1);
    Bits(d & 1, 1);
  } else if (d < 1024) {
    Bits(1, 2);  // 0 1
    Byte((d - 512) >> 1);
    Bits(d & 1, 1);
  } else if (d < 2048) {
    Bits(1, 3);  // 0 0 1
    Byte((d - 1024) >> 2);
    Bits(d & 3, 2);
  } else if (d < 4096) {
    Bits(1, 4);  // 0 0 0 1
    Byte((d - 2048) >> 3);
    Bits(d & 7, 3);
  } else {
    Bits(0, 4);  // 0 0 0 0
    Byte((d - 4096) >> 4);
    Bits(d & 15, 4);
  }

  if (length == 3) {
    Bit(1);
  } else if (length == 4) {
    Bits(1, 2);
  } else if (length <= 6) {
    Bits(1, 3);
    Bits(length - 5, 1);
  } else if (length <= 10) {
    Bits(1, 4);
    Bits(length - 7, 2);
  } else if (length <= 26) {
    Bits(1, 5);
    Bits(length - 11, 4);
  } else {
    Bits(0, 5);
    Byte(length - 27);
  }
}

void StreamWriter::Match(uint32_t length, uint32_t distance) {
  if (length == ShortMatchLength) {
    ShortMatch(distance);
  } else {
    LongMatch(length, distance);
  }
}

void StreamWriter::End() {
  Bits(3, 3);  // 0 1 1
  Byte(255);
  Bits(7, 3);  // V = 2303
  StoreWord();
}
