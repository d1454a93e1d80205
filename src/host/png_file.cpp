/*
 * Moves whole pictures between packed RGB buffers and files with libpng's png_image calls, handing
 * libpng's failures back as text.
 */
#include "host/png_file.h"

#include <png.h>

#include <cstring>

namespace host {

std::string WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                     int height) {
  // libpng gets no buffer length, so the size must match exactly: 2 x 2 pixels need 12 bytes.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
    return "no picture to write";
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(width);
  img.height = static_cast<png_uint_32>(height);
  img.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr))
    return path + ": " + img.message;
  return "";
}

std::string ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return path + ": " + img.message;
  img.format = PNG_FORMAT_RGB;
  // The zeros matter: with no background given, libpng blends transparent pixels onto what the
  // buffer holds, here black.
  rgb.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return path + ": " + img.message;
  }
  // Set only on success; after a failed decode `rgb` has already been overwritten.
  width = static_cast<int>(img.width);
  height = static_cast<int>(img.height);
  return "";
}

}  // namespace host
