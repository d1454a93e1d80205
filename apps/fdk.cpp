// fdk: runs FDK.BAT (or the batch file named) the way the DOS command
// interpreter does, on the DOS machine of FlikDeck.
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/echo.h"
#include "batch/handover.h"
#include "batch/interpreter.h"
#include "batch/keyboard.h"
#include "dos/dos.h"
#include "host/process_runner.h"

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << "Usage: fdk [BATCHFILE [PARAMETER]...]\n"
                 "Runs a DOS batch file (FDK.BAT in the current directory by default) the way\n"
                 "the DOS command interpreter does: line by line, reading the file anew from\n"
                 "the remembered offset after every command, so that FlikDeck's Memory\n"
                 "Economy Mode works. Drives: C: is the host's /, more from FDK_DRIVES\n"
                 "(D=/media/cd,E=/srv/anims). DOS programs run in DOSBox (dosbox on the PATH\n"
                 "or the command in FDK_DOSBOX).\n";
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::cout << "fdk (FlikDeck) 2.1\n";
    return 0;
  }
  batch::TerminalKeyboard keys;
  batch::ResumeState resume;
  bool resuming = argc > 1 && argv[1] == batch::kResumeFlag &&
                  batch::ParseResume(std::vector<std::string_view>(argv + 1, argv + argc), resume);
  // After a program the directories come from the resident part, so no
  // folder on the way to the working directory is listed again.
  auto machine = dos::Machine::FromEnvironment(std::cerr, !resuming);
  if (resuming && resume.namesFd >= 0) machine->RestoreNames(batch::TakeNames(resume.namesFd));
  batch::Interpreter interpreter(*machine, std::cout, keys, -1);
  host::ProcessRunner runner([&](const std::string& line) { machine->ConsoleLine(line); });
  machine->SetRunner(&runner);
  runner.SetInterruptHandler(batch::TerminalKeyboard::InterruptHandler());
  std::string self = batch::SelfPath();
  if (std::string resident = batch::FindResident(self); !resident.empty()) {
    interpreter.SetResident(resident, self);
    runner.SetHandOver([&](const host::ProcessRunner::Launch& l) {
      interpreter.HandOver({l.argv, l.cwd, l.out, l.err, l.cleanup, l.after, l.pid, l.modes});
    });
  }
  if (resuming) return interpreter.Resume(resume);
  if (argc > 1 && argv[1] == batch::kResumeFlag) {
    std::cerr << "fdk: " << batch::kResumeFlag << " is given by fdk's resident part only\n";
    return 2;
  }
  // The words after the batch file are its %1 on.
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) words.emplace_back(argv[i]);
  return interpreter.Run(argc > 1 ? argv[1] : "FDK.BAT", words);
}
