// The DOS side of EXEC: what is started, and how the machine hands it over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

Error Machine::Exec(std::string_view program, std::string_view tail) {
  Impl& m = *impl_;
  auto done = [&](Error e) {
    m.lastExec = e;
    return e;
  };
  size_t end = program.find_last_not_of(' ');
  program = end == std::string_view::npos ? std::string_view() : program.substr(0, end + 1);
  if (program.size() > kMaxProgramName) program = program.substr(0, kMaxProgramName);
  if (tail.size() > kMaxTail) tail = tail.substr(0, kMaxTail);
  if (program.empty()) return done(kFileNotFound);

  Impl::Target t;
  if (Error e = m.ResolveTarget(program, t); e != kOk) return done(e);
  if (t.name.empty() || !t.exists) return done(kFileNotFound);
  std::string host = m.HostOf(t);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return done(kFileNotFound);
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return done(FromErrno(errno, kAccessDenied));
  char head[4] = {};
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);

  m.SyncHostCwd();  // the child starts in the current directory, whatever moved it since
  ExecRequest req;
  bool elf = n == 4 && std::memcmp(head,
                                   "\x7f"
                                   "ELF",
                                   4) == 0;
  bool script = n >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & 0111);
  req.kind = (elf || script) ? ProgramKind::kNative : ProgramKind::kDos;
  req.hostProgram = host;
  std::vector<std::string> comps = t.place.dos;
  comps.push_back(t.name);
  req.dosProgram = JoinDos(t.place.drive, comps);
  req.tail = std::string(tail);
  req.drive = m.current;
  req.dosCurrentDir = CurrentDir();
  const Impl::Drive* d = m.Find(m.current);
  req.hostCurrentDir = JoinHost(d->host, d->names);
  for (char letter : Drives()) req.mounts.emplace_back(letter, HostFolder(letter));

  if (m.runner == nullptr) return done(kFileNotFound);
  Error result = kGeneralFailure;
  try {
    if (m.before) m.before();
    result = m.runner->Run(req);
  } catch (...) {
    result = kGeneralFailure;  // a runner's failure is reported as DOS would, never thrown on
  }
  try {
    if (m.after) m.after();
  } catch (...) {
  }
  return done(result);
}

Error Machine::LastExecError() const { return impl_->lastExec; }

void Machine::SetRunner(Runner* runner) { impl_->runner = runner; }

void Machine::SetExecHooks(std::function<void()> before, std::function<void()> after) {
  impl_->before = std::move(before);
  impl_->after = std::move(after);
}

void Machine::SetConsoleSink(std::function<void(const std::string&)> sink) {
  impl_->sink = std::move(sink);
}

void Machine::ConsoleLine(const std::string& line) const {
  if (impl_->sink) {
    impl_->sink(line);
  } else {
    std::cerr << line << '\n';
  }
}

void Machine::InjectWriteFailures(int count) { impl_->writeFailures = count; }

}  // namespace dos
