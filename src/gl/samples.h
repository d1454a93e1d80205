// The sample animations that come with FlikDeck: small GRASP archives of our
// own making, each a script with PIC pictures and CLP clips in the layouts a
// real archive holds, so a new user has something to tag and to play.
#pragma once

#include <string>
#include <vector>

namespace gl {

struct SampleFile {
  std::string name;   // DOS name, "INTRO.GL"
  std::string bytes;  // the whole archive
};

// The samples in name order.
std::vector<SampleFile> SampleArchives();

}  // namespace gl
