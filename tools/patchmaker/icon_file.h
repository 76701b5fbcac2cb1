// Icon files (.ico) and the program icon of a patch executable. An icon
// file holds several images of one picture (sizes, colour depths); in a
// program each image is a resource of its own (type 3) and an icon group
// (type 14) lists them, as the file's directory did, by resource id. The
// shell shows a program's first icon group as its icon.
#ifndef PATCHMAKER_ICON_FILE_H
#define PATCHMAKER_ICON_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pe_resources.h"

struct IconImage {
  uint8_t Width = 0;   // 0 stands for 256
  uint8_t Height = 0;  // 0 stands for 256
  uint8_t ColorCount = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  std::vector<uint8_t> Data;  // a bitmap header and pixels, or a PNG file
};

// The images of an icon file. Every directory entry must lie in the file
// and describe a bitmap (a 40-byte header or larger) or a PNG image; false
// with *error set to one phrase otherwise.
bool ReadIconFile(const std::vector<uint8_t>& bytes, std::vector<IconImage>* images,
                  std::string* error);

// Makes `images` the program's icon: every icon and icon group the tree
// had goes, the images become icons 1, 2, ... and one group, id 1, lists
// them, all in `language`.
void SetProgramIcon(PeResourceTree* tree, const std::vector<IconImage>& images,
                    uint32_t language);

#endif
