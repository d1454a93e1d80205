// The vertical pop-up menu: centred, sized from its longest entry, titled.
// Empty entries are separators that the highlight never stops on. Up and
// Down wrap round at the ends; Home and End go to the first and last entry;
// Enter, a click or an entry's hot letter ('~') chooses.
#pragma once

#include <string>
#include <vector>

#include "kit/context.h"

namespace kit {

class Menu {
 public:
  int frameStyle = 1;
  std::string title;
  std::vector<std::string> items;  // "" is a separator
  int active = 1;                  // the entry highlighted first (1-based)

  void AddItem(std::string text) { items.push_back(std::move(text)); }
  // The chosen entry's position (separators counted), or 0 for Esc.
  int Run(Context& ctx);
};

}  // namespace kit
