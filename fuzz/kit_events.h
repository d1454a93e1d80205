// Key and mouse events from fuzz bytes, weighted towards the keys the kit's
// widgets handle, with clicks on and beyond the 80x25 screen.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_util.h"
#include "kit/event.h"
#include "kit/screen.h"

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

// The cells of a screen as one row-major array: At(1, 1) is the first, as
// it lies in the screen's own array. A harness compares thousands of cells
// per input, and going through At for each costs more than the run itself.
inline const kit::Cell* Cells(const kit::Screen& s) {
  const kit::Cell* base = &s.At(1, 1);
  CHECK(&s.At(kit::kCols, kit::kRows) == base + kit::kCols * kit::kRows - 1,
        "the screen's cells are not one array");
  return base;
}

// Index of a cell in Cells().
inline int CellIndex(int x, int y) { return (y - 1) * kit::kCols + (x - 1); }

// Every frame keeps the cells `kept` (indexes in Cells()) as they were before.
FUZZ_UNTRACED inline void CheckKept(const std::vector<kit::Screen>& frames, const kit::Screen& before,
                      const std::vector<int>& kept) {
  const kit::Cell* was = Cells(before);
  for (const kit::Screen& s : frames) {
    const kit::Cell* now = Cells(s);
    for (int i : kept)
      CHECK(now[i] == was[i], "drawn at " + std::to_string(i % kit::kCols + 1) + "," +
                                  std::to_string(i / kit::kCols + 1));
  }
}

}  // namespace fuzz
