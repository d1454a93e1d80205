// The terminal input decoder on arbitrary byte streams and arrival times.
//
// Invariants: every event is a key with a code the kit knows the form of, a
// mouse event on a cell from (1, 1), or one notch of the wheel, up or down,
// over such a cell; what is pending settles once the time
// MsUntilTimeout names has passed; bytes that arrive together decode the same
// whatever pieces the terminal cut them into.
#include <fuzzer/FuzzedDataProvider.h>

#include <vector>

#include "fuzz_util.h"
#include "host/input_decoder.h"


namespace {

void CheckEvent(const kit::Event& e) {
  switch (e.type) {
    case kit::Event::Type::kKey:
      CHECK(e.key > 0 && e.key < 512, "key code " + std::to_string(e.key));
      CHECK(e.x == 0 && e.y == 0, "a key with coordinates");
      break;
    case kit::Event::Type::kMouseDown:
    case kit::Event::Type::kMouseUp:
    case kit::Event::Type::kDoubleClick:
      CHECK(e.x >= 1 && e.y >= 1, "mouse at " + std::to_string(e.x) + "," + std::to_string(e.y));
      break;
    case kit::Event::Type::kWheel:
      CHECK(e.key == -1 || e.key == 1, "a wheel of " + std::to_string(e.key) + " notches");
      CHECK(e.x >= 1 && e.y >= 1, "wheel at " + std::to_string(e.x) + "," + std::to_string(e.y));
      break;
    default:
      fuzz::Fail("an event of another type");
  }
}

std::vector<kit::Event> Drain(host::InputDecoder& d) {
  std::vector<kit::Event> out;
  while (d.HasEvent()) {
    out.push_back(d.Pop());
    CheckEvent(out.back());
  }
  CHECK(d.Pop().type == kit::Event::Type::kNone, "Pop without events gave one");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int esc = in.ConsumeIntegralInRange<int>(1, 100);
  const int dbl = in.ConsumeIntegralInRange<int>(0, 1000);

  // Pieces that arrive at once, and then pieces with time between them.
  host::InputDecoder cut(esc, dbl), whole(esc, dbl), timed(esc, dbl);
  std::string all;
  int64_t now = 1000;
  for (int k = 0; k < 16 && in.remaining_bytes() > 0; ++k) {
    std::string piece = in.ConsumeRandomLengthString(64);
    all += piece;
    cut.Feed(piece, now);
    CHECK(cut.MsUntilTimeout(now) <= esc, "a timeout longer than the Esc timeout");
  }
  whole.Feed(all, now);
  cut.Tick(now + esc);
  whole.Tick(now + esc);
  CHECK(cut.MsUntilTimeout(now + esc) == -1 && whole.MsUntilTimeout(now + esc) == -1,
        "bytes still pending after the timeout");
  CHECK(Drain(cut) == Drain(whole), "pieces decode otherwise than the whole");

  while (in.remaining_bytes() > 0) {
    now += in.ConsumeIntegralInRange<int>(0, 500);
    if (in.ConsumeBool()) {
      timed.Feed(in.ConsumeRandomLengthString(32), now);
    } else {
      int left = timed.MsUntilTimeout(now);
      CHECK(left >= -1 && left <= esc, "MsUntilTimeout " + std::to_string(left));
      if (left >= 0) {
        now += left;
        timed.Tick(now);
        CHECK(timed.MsUntilTimeout(now) == -1, "pending after its timeout");
      } else {
        timed.Tick(now);
      }
    }
    Drain(timed);
  }
  return 0;
}
