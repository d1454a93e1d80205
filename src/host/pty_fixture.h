// A pseudo-terminal for running the terminal backend in tests and benchmarks:
// the backend draws on the slave side while a thread reads everything that
// reaches the master, so a large frame never blocks on a full pty buffer.
#pragma once

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class Pty {
 public:
  explicit Pty(int cols = 80, int rows = 25) {
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
    if (master_ >= 0) reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    stop_ = true;
    if (slave_ >= 0) close(slave_);
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0; }
  int slave() const { return slave_; }
  int master() const { return master_; }

  // Waits until nothing more arrives for a moment, then hands over and
  // forgets what arrived since the last call.
  std::string Take() {
    size_t seen = static_cast<size_t>(-1);
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> lock(mutex_);
      if (got_.size() == seen) {
        std::string out;
        out.swap(got_);
        return out;
      }
      seen = got_.size();
    }
  }

  // Types bytes as the user would.
  void Type(const std::string& bytes) {
    ssize_t ignored = write(master_, bytes.data(), bytes.size());
    (void)ignored;
  }

  void Resize(int cols, int rows) {
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

 private:
  void Read() {
    char buf[4096];
    while (!stop_) {
      struct timeval tv = {0, 10000};
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      if (select(master_ + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      got_.append(buf, static_cast<size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string got_;
};

}  // namespace host
