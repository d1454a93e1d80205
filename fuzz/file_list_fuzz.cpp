// The pick list on mask texts from outside (they come from a settings file)
// and random key and mouse events, over a temporary C: with more names than
// a page holds, folders, hidden and read-only files.
//
// Invariants: the run ends; the highlight stays on an entry; every entry is
// an 8.3 name; the current drive, directories and host working folder are as
// before the run; nothing is drawn outside the list's window and shadow.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "fuzz_util.h"
#include "kit/file_list.h"
#include "kit/scripted_backend.h"
#include "kit_events.h"

namespace fs = std::filesystem;

namespace {

std::string g_root;

std::string Cwd() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_root = fuzz::MakeScratch("list");
  std::atexit([] { fs::remove_all(g_root); });
  const std::string c = g_root + "/c";
  for (int i = 0; i < 70; ++i) fuzz::WriteHostFile(c + "/ANIMS/A" + std::to_string(i) + ".GL", "GL");
  for (const char* f : {"ANIMS/SUB/B.GL", "ANIMS/Long name.gl", "ANIMS/.hidden.gl", "ANIMS/X.EXE",
                        "TOP.GL", "ANIMS/SUB/DEEP/C.GL"})
    fuzz::WriteHostFile(c + "/" + f, "GL");
  ::chmod((c + "/TOP.GL").c_str(), 0444);
  fs::create_directories(g_root + "/d/MOVIES");
  fuzz::WriteHostFile(g_root + "/d/MOVIES/M.GL", "GL");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  dos::Machine m;
  CHECK(m.Mount('C', g_root + "/c") == dos::kOk && m.Mount('D', g_root + "/d") == dos::kOk, "mount");
  CHECK(m.SetCurrentDrive('C') == dos::kOk && m.ChDir("C:\\ANIMS") == dos::kOk, "start");
  kit::ScriptedKit k;
  k.ctx.monochrome = in.ConsumeBool();
  kit::FileList list(k.ctx, m);
  list.SetTitle(in.ConsumeRandomLengthString(80));
  uint8_t attrMask = in.ConsumeIntegral<uint8_t>();
  list.Fill(in.ConsumeRandomLengthString(120), attrMask);
  if (in.ConsumeBool()) list.SetOrder(kit::ExtensionThenName);
  list.Sort();

  for (const kit::Event& e : fuzz::Events(in, 300, false)) k.backend.Push(e);
  const std::string cwdBefore = Cwd(), dirC = m.CurrentDir('C'), dirD = m.CurrentDir('D');
  kit::Screen before = k.ctx.screen;
  try {
    list.Run();
  } catch (...) {
    fuzz::Fail("the list did not end on Esc");
  }
  CHECK(list.HowEnded() != kit::FileList::End::kNone, "the run ended without an end");
  CHECK(list.Count() == 0 ? list.Highlighted() == 0
                          : list.Highlighted() >= 1 && list.Highlighted() <= list.Count(),
        "highlight off the list");
  for (const kit::ListEntry& e : list.Entries())
    CHECK(e.entry.name == ".." || dos::IsValid83(e.entry.name), "listed \"" + e.entry.name + "\"");
  CHECK(m.CurrentDrive() == 'C' && m.CurrentDir('C') == dirC && m.CurrentDir('D') == dirD,
        "current directories not restored");
  CHECK(Cwd() == cwdBefore, "host working folder not restored");
  static const std::vector<int> outside = [] {
    std::vector<int> cells;
    for (int y = 1; y <= 25; ++y)
      for (int x = 1; x <= 80; ++x) {
        bool inWindow = x >= kit::FileList::kX1 && x <= kit::FileList::kX2 + 2 &&
                        y >= kit::FileList::kY1 && y <= kit::FileList::kY2 + 1;
        if (!inWindow) cells.push_back(fuzz::CellIndex(x, y));
      }
    return cells;
  }();
  fuzz::CheckKept(k.backend.frames, before, outside);
  return 0;
}
