// fdk: runs FDK.BAT (or the batch file named) the way the DOS command
// interpreter does, on the DOS machine of FlikDeck.
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/echo.h"
#include "batch/handover.h"
#include "batch/interpreter.h"
#include "batch/keyboard.h"
#include "cli/command_line.h"
#include "dos/dos.h"
#include "host/process_runner.h"

namespace {

const cli::Program kFdk{
    "fdk",
    {"[OPTION]... [BATCHFILE [WORD]...]"},
    "Runs a DOS batch file (FDK.BAT in the current directory by default) the way\n"
    "the DOS command interpreter does: line by line, reading the file anew from\n"
    "the remembered offset after every command, so that FlikDeck's Memory\n"
    "Economy Mode works. The words after BATCHFILE are its parameters %1, %2, ...",
    {},
    "",
    "",
    -1,
    "Drives: C: is the host's /, more from FDK_DRIVES (D=/media/cd,E=/srv/anims).\n"
    "DOS programs run in DOSBox (dosbox on the PATH or the command in FDK_DOSBOX).\n"
    "Exit status: 0 when the batch ran to its end, 1 when it could not be run or\n"
    "was ended at Ctrl-C, 2 for a wrong command line."};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  // Given by fdk's resident part only, when it starts fdk again after a program.
  const bool resumeFlag = !words.empty() && words[0] == batch::kResumeFlag;
  batch::ResumeState resume;
  const bool resuming = resumeFlag && batch::ParseResume(words, resume);
  if (resumeFlag && !resuming)
    return cli::UsageError(kFdk, batch::kResumeFlag, "given by fdk's resident part only",
                           std::cerr);
  cli::Parsed args;
  if (!resuming) {
    if (int code = cli::Parse(kFdk, argc, argv, args, std::cout, std::cerr); code != cli::kGoOn)
      return code;
  }

  batch::TerminalKeyboard keys;
  // After a program the directories come from the resident part, so no
  // folder on the way to the working directory is listed again.
  std::ostringstream drives;  // a drive of FDK_DRIVES left out: said as fdk's own
  auto machine = dos::Machine::FromEnvironment(drives, !resuming);
  std::cerr << cli::Said(kFdk, drives.str());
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

  std::vector<std::string> parameters = args.operands;
  const std::string file = parameters.empty() ? "FDK.BAT" : parameters.front();
  if (!parameters.empty()) parameters.erase(parameters.begin());
  dos::Resolved r;
  if (machine->Resolve(file, r) != dos::kOk || !r.exists) {
    std::cerr << "fdk: " << file << ": no such batch file\n";
    return 1;
  }
  return interpreter.Run(file, std::move(parameters));
}
