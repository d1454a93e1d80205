// flikdeck: the shell (FLIKDECK.EXE) on the terminal.
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "core/program.h"
#include "core/shell_state.h"
#include "dos/dos.h"
#include "host/process_runner.h"
#include "host/sdl_speaker.h"
#include "host/terminal_backend.h"
#include "kit/context.h"

namespace {

const cli::Program kFlikdeck{
    "flikdeck",
    {"[START|INTER]"},
    "A full-screen shell for browsing, playing and deleting GRASP animations\n"
    "(.GL files, played by GRASPRT.EXE, and self-running .EXE animations).\n"
    "Started without an argument, or with any other than START or INTER, it runs\n"
    "in Speed Mode and plays animations itself; FDK.BAT (run with fdk) starts it\n"
    "with START or INTER in Memory Economy Mode. Its settings are FLIKDECK.CNF in\n"
    "the current directory.",
    {},
    "",
    "",
    -1,
    "Only a first argument of exactly -h, --help or --version is an option.\n"
    "Drives: C: is the host's /, more from FDK_DRIVES (D=/media/cd,E=/srv/anims)."};

}  // namespace

int main(int argc, char** argv) {
  // Every other first argument keeps the shell's own meaning: START, INTER,
  // or Speed Mode.
  if (int code = cli::HelpOrVersion(kFlikdeck, argc, argv, std::cout); code != cli::kGoOn)
    return code;
  const std::string first = argc > 1 ? argv[1] : "";

  std::ostringstream drives;  // a drive of FDK_DRIVES left out: said as the shell's own
  auto machine = dos::Machine::FromEnvironment(drives);
  std::cerr << cli::Said(kFlikdeck, drives.str());
  std::string error;
  auto terminal = host::TerminalBackend::Open(error);
  if (!terminal) {
    std::cerr << "flikdeck: " << error << "\n";
    return 1;
  }
  host::SdlSpeaker speaker;
  kit::Context ctx(*terminal, speaker);
  // Without colours the kit's monochrome looks keep bars and marks apart.
  ctx.monochrome = terminal->Colours() < 8;

  // EXEC's notices (no DOSBox, a refused tail) go on the console, below the
  // shell's own "About to show" line.
  auto sink = [&ctx](const std::string& line) { ctx.console.WriteLn(line); };
  machine->SetConsoleSink(sink);
  host::ProcessRunner runner(sink);
  machine->SetRunner(&runner);
  machine->SetExecHooks([&] { terminal->Suspend(&ctx.console); }, [&] { terminal->Resume(); });
  core::Sys = {&ctx, machine.get()};

  int code = 1;
  std::string crash;
  try {
    code = core::RunShell(first);
  } catch (const std::exception& e) {
    crash = e.what();
  }
  ctx.Present();
  // "Have a nice day!" stays on the terminal; so do the title and the status
  // line drawn for the batch file, until its player draws. Run by the batch
  // file, the shell's last words go on a cleared screen, as the shell's own
  // ClrScr left them: the terminal may still hold the title and status that
  // an earlier run left there for the player.
  using Leave = host::TerminalBackend::Leave;
  terminal->Close(&ctx.console, core::State.LeaveForBatch ? Leave::kScreen
                                : core::State.EconomyMode ? Leave::kLinesOnClearScreen
                                                          : Leave::kLines);
  core::Sys = {};

  for (const auto& line : core::State.FileFailures) std::cerr << "flikdeck: " << line << "\n";
  if (!crash.empty()) std::cerr << "flikdeck: " << crash << "\n";
  return code;
}
