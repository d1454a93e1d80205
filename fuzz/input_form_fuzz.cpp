// The input form on arbitrary initial texts (they come from a settings file)
// and random key and mouse events, on the scripted backend.
//
// Invariants: the run ends with 3 or 4; typing never makes a text longer
// than its maximum (a longer initial text may stay); the focus stays on a
// field; nothing is drawn outside the labels, fields and hints.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_util.h"
#include "kit/input_form.h"
#include "kit/scripted_backend.h"
#include "kit_events.h"


namespace {

FUZZ_UNTRACED bool Inside(const kit::InputForm& form, int x, int y) {
  for (const kit::InputField& f : form.fields) {
    int labelStart = f.x - 1 - static_cast<int>(f.label.size());
    if (y == f.y && x >= labelStart && x < f.x + f.width) return true;
    if (f.hintY != 0 && y == f.hintY && x >= f.hintX &&
        x < f.hintX + static_cast<int>(f.hint.size()))
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  kit::ScriptedKit k;
  k.ctx.screen.Fill(0x0F, 0xB0);
  kit::InputForm form;
  int layout = in.ConsumeIntegralInRange<int>(0, 2);
  int count = layout == 2 ? 1 : 2;
  for (int i = 0; i < count; ++i) {
    kit::InputField f;
    if (layout == 0) {  // the configuration form
      f.x = 33, f.y = 9 + 2 * i, f.width = 40, f.maxLength = 40;
      f.label = i == 0 ? "Current path to .GL:" : "Path to FlikDeck.. :";
      f.hintX = 12, f.hintY = 15, f.hint = "Enter new path";
    } else if (layout == 1) {  // narrow fields that scroll, at the screen's edge
      f.x = 71, f.y = 1 + 24 * i, f.width = 10, f.maxLength = 64;
      f.label = "Path:";
    } else {  // one field whose text may not grow
      f.x = 2, f.y = 3, f.width = 79, f.maxLength = in.ConsumeIntegralInRange<int>(0, 3);
    }
    f.text = in.ConsumeRandomLengthString(90);
    f.upperCase = in.ConsumeBool();
    f.eraseFirst = in.ConsumeBool();
    form.fields.push_back(f);
  }
  form.focus = in.ConsumeIntegralInRange<int>(0, count - 1);
  std::vector<size_t> limit;
  for (const auto& f : form.fields) limit.push_back(std::max<size_t>(f.maxLength, f.text.size()));

  for (const kit::Event& e : fuzz::Events(in, 200, true)) k.backend.Push(e);
  kit::Screen before = k.ctx.screen;
  int result = 0;
  try {
    result = form.Run(k.ctx);
  } catch (...) {
    fuzz::Fail("the form did not end on Esc");
  }
  CHECK(result == 3 || result == 4, "the form answered " + std::to_string(result));
  CHECK(form.focus >= 0 && form.focus < count, "focus left the fields");
  for (int i = 0; i < count; ++i)
    CHECK(form.fields[i].text.size() <= limit[i],
          "field " + std::to_string(i) + " grew to " + std::to_string(form.fields[i].text.size()));
  // The cells the form may not touch, found once: every frame is held to them.
  std::vector<int> outside;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x)
      if (!Inside(form, x, y)) outside.push_back(fuzz::CellIndex(x, y));
  fuzz::CheckKept(k.backend.frames, before, outside);
  return 0;
}
