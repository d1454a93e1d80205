// The sample animations that come with FlikDeck: small archives of our own,
// each a script and a picture or two, so a new user has something to tag.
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
