// Key and mouse events from fuzz bytes, weighted towards the keys the kit's
// widgets handle, with clicks on and beyond the 80x25 screen.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "kit/event.h"

namespace fuzz {

inline kit::Event NextEvent(FuzzedDataProvider& in) {
  namespace key = kit::key;
  static const int kKeys[] = {key::kBackspace, key::kTab,  key::kEnter, key::kSpace, key::kShiftTab,
                              key::kF10,       key::kHome, key::kUp,    key::kPgUp,  key::kLeft,
                              key::kRight,     key::kEnd,  key::kDown,  key::kPgDn,  key::kIns,
                              key::kDel,       key::Alt('D'), key::Alt('T'), key::kF1, 'a', '\\'};
  auto coord = [&](int max) { return in.ConsumeIntegralInRange<int>(-2, max + 3); };
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0:
    case 1:
      return kit::Key(in.PickValueInArray(kKeys));
    case 2:
      return kit::Key(in.ConsumeIntegralInRange<int>(0, 511));
    case 3:
      return kit::Click(coord(80), coord(25));
    case 4:
      return kit::Release(coord(80), coord(25));
    case 5:
      return kit::DoubleClick(coord(80), coord(25));
    case 6:
      return in.ConsumeBool() ? kit::Event{kit::Event::Type::kResize, 0, 0, 0} : kit::Event{};
    default:
      return kit::Key(static_cast<unsigned char>(in.ConsumeIntegral<uint8_t>()));
  }
}

// Up to `max` events, leaving the Esc key out so the run cannot end before
// the script has been used.
inline std::vector<kit::Event> Events(FuzzedDataProvider& in, size_t max, bool withEsc) {
  std::vector<kit::Event> out;
  while (out.size() < max && in.remaining_bytes() > 0) {
    kit::Event e = NextEvent(in);
    if (!withEsc && e.IsKey(kit::key::kEsc)) continue;
    out.push_back(e);
  }
  return out;
}

}  // namespace fuzz
