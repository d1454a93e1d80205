// The player's screen: a plain frame buffer of colour indexes and the
// palette they are shown in, as in the video memory of the PC's graphics
// modes. Drawing takes coordinates with the origin at the lower left and y
// growing upwards, as GRASP scripts and PIC offsets give them; the buffer
// itself keeps the top row first, as a picture is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/pic.h"

namespace gl {

struct VideoMode {
  char letter = 0;
  int width = 0, height = 0;
  int bits = 0;  // colour bits per pixel
};

// The screen behind a VIDEO letter (or a PIC's mode byte), upper or lower
// case; false for a letter the player does not know.
bool FindVideoMode(char letter, VideoMode& out);

class Screen {
 public:
  // Empty until sized; a sized screen starts all colour 0 in the depth's colours.
  void Reset(int width, int height, int bits);
  bool Sized() const { return width_ > 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bits() const { return bits_; }  // colour bits per pixel

  // Later points, lines, clips, text, wipes and clearing stay inside this
  // rectangle (corners in either order, inclusive, cut to the screen) until
  // the next SetWindow or Reset.
  void SetWindow(int x1, int y1, int x2, int y2);

  void Clear(uint8_t colour = 0);
  void Point(int x, int y, uint8_t colour);
  void Line(int x1, int y1, int x2, int y2, uint8_t colour);
  // A rectangle outline between two corners, `thick` pixels wide inwards.
  void Box(int x1, int y1, int x2, int y2, int thick, uint8_t colour);
  // An ellipse outline centred on (cx, cy) with radii rx and ry.
  void Ellipse(int cx, int cy, int rx, int ry, uint8_t colour);
  // Draws an image with its lower-left corner at (x, y). Only the columns
  // [fromCol, toCol) of the image are drawn: a wipe draws it in slices.
  // With `map`, each of the image's colours is drawn as map[colour].
  void Draw(const Image& img, int x, int y, int fromCol = 0, int toCol = -1,
            const uint8_t* map = nullptr);
  // The w x h pixels whose lower-left corner is (x, y), as an image to Draw
  // back there; pixels off the screen come back as 0.
  Image Grab(int x, int y, int w, int h) const;

  Palette& palette() { return palette_; }
  const Palette& palette() const { return palette_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The colour index at a lower-left-origin position.
  uint8_t At(int x, int y) const;
  // The screen as RGB bytes, top row first.
  void ToRgb(std::vector<uint8_t>& rgb) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;  // top row first
  int bits_ = 0;
  // The window in buffer terms: columns [left_, right_), rows [top_, bottom_).
  int left_ = 0, right_ = 0, top_ = 0, bottom_ = 0;
  Palette palette_{};
};

}  // namespace gl
