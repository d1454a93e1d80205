// flikdeck-mksamples: writes the sample animations into a folder (run at
// build time, so that they can be installed with the programs).
#include <cstring>
#include <fstream>
#include <iostream>

#include "gl/samples.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    (argc == 2 ? std::cout : std::cerr) << "Usage: flikdeck-mksamples DIR\n"
                                           "Writes FlikDeck's sample .GL animations into DIR.\n";
    return argc == 2 ? 0 : 1;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::cout << "flikdeck-mksamples (FlikDeck) 2.1\n";
    return 0;
  }
  for (const auto& s : gl::SampleArchives()) {
    std::string path = std::string(argv[1]) + "/" + s.name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << s.bytes;
    if (!f.flush()) {
      std::cerr << "flikdeck-mksamples: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
