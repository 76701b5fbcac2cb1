// An icon file is a 6-byte header (reserved 0, type 1, image count), one
// 16-byte entry per image (width, height, colours, reserved, planes, bits
// per pixel, byte count, offset) and the images. The group resource keeps
// the header and the entries, but each entry ends with the image's
// resource id (2 bytes) instead of its offset, which makes it 14 bytes.
#include "icon_file.h"

#include <string.h>

#include <algorithm>

#include "pe_image.h"

namespace {

const uint32_t kIconType = 3;
const uint32_t kIconGroupType = 14;
const size_t kHeaderSize = 6;
const size_t kFileEntrySize = 16;
// Far more than any icon has (the usual sets have 4 to 10 images); it
// keeps the ids and the group's size small numbers.
const uint16_t kMaxImages = 256;
const uint32_t kMaxImageBytes = 16u << 20;

void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back((uint8_t)value);
  out->push_back((uint8_t)(value >> 8));
}

bool Fail(std::string* error, const std::string& text) {
  *error = text;
  return false;
}

bool IsImage(const uint8_t* data, uint32_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && memcmp(data, kPng, 8) == 0) return true;
  // A bitmap starts with its header's size: 40 for the header icons use,
  // more for the later versions.
  return size >= 40 && PeGet32(data) >= 40 && PeGet32(data) <= size;
}

}  // namespace

bool ReadIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>* images,
                  std::string* error) {
  images->clear();
  if (bytes.size() < kHeaderSize || PeGet16(&bytes[0]) != 0 || PeGet16(&bytes[2]) != 1) {
    return Fail(error, "not an icon file (no icon header)");
  }
  uint16_t count = PeGet16(&bytes[4]);
  if (count == 0) return Fail(error, "the icon file holds no image");
  if (count > kMaxImages) return Fail(error, "the icon file holds more than 256 images");
  if (bytes.size() < kHeaderSize + (size_t)count * kFileEntrySize) {
    return Fail(error, "the icon file ends inside its directory");
  }
  for (uint16_t i = 0; i < count; i++) {
    const uint8_t* entry = &bytes[kHeaderSize + (size_t)i * kFileEntrySize];
    uint32_t size = PeGet32(entry + 8);
    uint32_t offset = PeGet32(entry + 12);
    std::string which = "image " + std::to_string(i + 1);
    if (size == 0 || size > kMaxImageBytes) return Fail(error, which + " has no usable size");
    if (offset > bytes.size() || size > bytes.size() - offset) {
      return Fail(error, which + " lies outside the file");
    }
    if (!IsImage(&bytes[offset], size)) {
      return Fail(error, which + " is neither a bitmap nor a PNG image");
    }
    IconImage image;
    image.Width = entry[0];
    image.Height = entry[1];
    image.ColorCount = entry[2];
    image.Planes = PeGet16(entry + 4);
    image.BitCount = PeGet16(entry + 6);
    image.Data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    images->push_back(std::move(image));
  }
  return true;
}

void SetProgramIcon(PeResourceTree* tree, const std::vector<IconImage>& images,
                    uint32_t language) {
  std::vector<PeResourceType>& types = tree->Types;
  types.erase(std::remove_if(types.begin(), types.end(),
                             [](const PeResourceType& type) {
                               return !type.Key.IsName &&
                                      (type.Key.Id == kIconType || type.Key.Id == kIconGroupType);
                             }),
              types.end());
  std::vector<uint8_t> group;
  Put16(&group, 0);
  Put16(&group, 1);
  Put16(&group, (uint32_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    const IconImage& image = images[i];
    group.push_back(image.Width);
    group.push_back(image.Height);
    group.push_back(image.ColorCount);
    group.push_back(0);
    Put16(&group, image.Planes);
    Put16(&group, image.BitCount);
    uint32_t size = (uint32_t)image.Data.size();
    Put16(&group, size & 0xFFFF);
    Put16(&group, size >> 16);
    Put16(&group, (uint32_t)(i + 1));
    SetPeResource(tree, PeResourceKey::Number(kIconType), PeResourceKey::Number((uint32_t)(i + 1)),
                  language, image.Data);
  }
  SetPeResource(tree, PeResourceKey::Number(kIconGroupType), PeResourceKey::Number(1), language,
                group);
}
