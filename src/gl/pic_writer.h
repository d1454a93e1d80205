// Writes PIC pictures and CLP clips in the layout the decoder reads: the
// sample animations are made with it.
#pragma once

#include <string>

#include "gl/pic.h"

namespace gl {

// `planeInfo` as in byte 10 (0x01, 0x02, 0x04, 0x08, 0x31, ...); the image's
// indexes must fit its depth. A picture with its own palette carries it as
// VGA triples (type 4); one without, none (type 0). The data is run-length
// coded in blocks of at most 8 KB, planes one after another.
std::string EncodePic(const Image& img, char mode, int planeInfo);
// A clip: raw rows when `compress` is false, else one run-length block.
std::string EncodeClip(const Image& img, int planeInfo, bool compress);

}  // namespace gl
