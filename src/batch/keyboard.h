// The keyboard side of fdk: one key at a time, and Ctrl-C.
#pragma once

namespace batch {

class Keyboard {
 public:
  static constexpr int kInterrupt = -2;  // Ctrl-C came instead of a key
  static constexpr int kEnd = -1;        // nothing more can be read

  virtual ~Keyboard() = default;
  // Waits for one key (a byte), kInterrupt or kEnd.
  virtual int ReadKey() = 0;
  // Whether standard input is a terminal, where someone can press a key.
  virtual bool IsTerminal() const = 0;
  // Whether a Ctrl-C came since the last TakeInterrupt, and forgets it.
  virtual bool TakeInterrupt() = 0;
  // The same without forgetting.
  virtual bool Interrupted() const = 0;
  // A Ctrl-C that came while this process did not run the batch.
  virtual void NoteInterrupt() = 0;
};

// The process's own terminal. Its constructor takes SIGINT (which it only
// notes) and the signals that end the process (which first put the terminal
// back as it was when a key was being read). A signal that was ignored when
// fdk started stays ignored. Every signal is unblocked afterwards: fdk's
// resident part hands them over blocked.
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard();
  // The SIGINT handler that notes a Ctrl-C, for a runner to keep while a
  // child runs in this process (when there is no resident part).
  static void (*InterruptHandler())(int);
  int ReadKey() override;
  bool IsTerminal() const override;
  bool TakeInterrupt() override;
  bool Interrupted() const override;
  void NoteInterrupt() override;
};

}  // namespace batch
