// PNG stills through libpng: 8-bit RGB, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Answers "" on success, else why the file could not be written.
std::string WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width,
                     int height);
// Reads any PNG as 8-bit RGB. Answers "" on success.
std::string ReadPng(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);

}  // namespace host
