// The DOS side of EXEC: what is started, and how the machine hands it over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>

#include "dos/machine_impl.h"

namespace dos {

using namespace detail;

// Works in stages: trim and resolve the name, tell native from DOS by the file's first bytes,
// describe the machine in a request, plan a run drive for a DOS program, then start it. Each
// refusal returns before RunRequest, so neither hook nor runner is called for a program that does
// not start.
Error Machine::Exec(std::string_view program, std::string_view tail) {
  Impl& m = *impl_;
  // Every return goes through here, so LastExecError always agrees with what Exec answered.
  auto done = [&](Error e) {
    m.lastExec = e;
    return e;
  };
  size_t end = program.find_last_not_of(' ');
  program = end == std::string_view::npos ? std::string_view() : program.substr(0, end + 1);
  if (program.empty()) return done(kFileNotFound);

  Impl::Target t;
  if (Error e = m.ResolveTarget(program, t); e != kOk) return done(e);
  // An empty name means the path ended at a folder, such as a root, with nothing to run.
  if (t.name.empty() || !t.exists) return done(kFileNotFound);
  std::string host = m.HostOf(t);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return done(kFileNotFound);
  char head[4] = {};
  ssize_t n = -1;
  // Read fails only when open does, so errno still tells why.
  if (!m.heads.Read(host, st, head, n)) return done(FromErrno(errno, kAccessDenied));

  ExecRequest req;
  // The literal is split because "\x7fE" would be read as one longer hex escape.
  bool elf = n == 4 && std::memcmp(head,
                                   "\x7f"
                                   "ELF",
                                   4) == 0;
  // Without an execute bit a "#!" file counts as a DOS program; two bytes read are enough to tell.
  bool script = n >= 2 && head[0] == '#' && head[1] == '!' && (st.st_mode & 0111);
  req.kind = (elf || script) ? ProgramKind::kNative : ProgramKind::kDos;
  req.hostProgram = host;
  std::vector<std::string> comps = t.place.dos;
  comps.push_back(t.name);
  req.dosProgram = JoinDos(t.place.drive, comps);
  m.DescribeStart(*this, tail, req);

  if (req.kind == ProgramKind::kDos) {
    // A descriptor cannot stand in for a DOS redirection, which needs the host file's path. Output
    // to NUL needs none.
    if ((req.in >= 0 && m.childInHost.empty()) ||
        (req.out >= 0 && !m.childNul && m.childOutHost.empty())) {
      ConsoleLine("fdk cannot give a DOS program that input or output: not running " +
                  req.dosProgram);
      return done(kInvalidData);
    }
    if (req.in >= 0) req.inHost = m.childInHost;
    if (req.out >= 0 && !m.childNul) req.outHost = m.childOutHost;
    req.in = req.out = -1;
    req.outToNul = m.childNul;
    const Impl::Drive* d = m.Find(m.current);
    DosRunFacts facts;
    m.Named(t, facts.program);
    Impl::Target cwd;
    // The name stays empty, so Named describes the folder itself.
    cwd.place = Impl::Place{m.current, d->dos, d->names};
    m.Named(cwd, facts.currentDir);
    facts.tail = req.tail;
    facts.mounted = Drives();
    // Takes longer texts than an ordinary path, so that a deep file can still be found and moved
    // to the run drive. The stat follows links, so a dangling one counts as naming nothing.
    facts.lookup = [&m](std::string_view word, NamedPath& out) {
      Impl::Target w;
      if (m.ResolveTarget(word, w, detail::kMaxDeepPathText) != kOk || !w.exists) return false;
      struct stat ws;
      if (::stat(m.HostOf(w).c_str(), &ws) != 0) return false;
      m.Named(w, out);
      return true;
    };
    std::string why;
    // May rewrite program, directory and tail in the request: with D: free, C:\ANIMS\LONGNA~1.GL
    // becomes D:\LONGNA~1.GL plus a link to the host file.
    if (Error e = PlanDosRun(facts, req, why); e != kOk) {
      ConsoleLine(why);
      return done(e);
    }
  }

  // Checked last, so a bad name or an impossible plan reports its own error first.
  if (m.runner == nullptr) return done(kFileNotFound);
  return done(m.RunRequest(req));
}

Error Machine::ExecHost(const std::string& hostProgram, std::string_view tail) {
  Impl& m = *impl_;
  ExecRequest req;
  req.kind = ProgramKind::kNative;
  req.hostProgram = hostProgram;
  req.dosProgram = hostProgram;
  m.DescribeStart(*this, tail, req);
  if (m.runner == nullptr) return m.lastExec = kFileNotFound;
  return m.lastExec = m.RunRequest(req);
}

void Machine::Impl::DescribeStart(const Machine& machine, std::string_view tail, ExecRequest& req) {
  // The child starts in the current directory, whatever moved it since.
  req.inCurrentDir = SyncHostCwd() == kOk;
  req.tail = std::string(tail);
  req.in = childIn;
  req.out = childOut;
  req.environment = dosEnvironment;
  req.drive = current;
  req.dosCurrentDir = machine.CurrentDir();
  const Drive* d = Find(current);
  req.hostCurrentDir = JoinHost(d->host, d->names);
  for (char letter : machine.Drives()) req.mounts.emplace_back(letter, machine.HostFolder(letter));
}

// The after hook runs even when the before hook or the runner throws, so the terminal is handed
// back on each path. An exception from it is dropped and the result stands.
Error Machine::Impl::RunRequest(const ExecRequest& req) {
  cache.Release();  // the program may change any folder
  Error result = kGeneralFailure;
  try {
    if (before) before();
    result = runner->Run(req);
  } catch (...) {
    result = kGeneralFailure;  // a runner's failure is reported as DOS would, never thrown on
  }
  try {
    if (after) after();
  } catch (...) {
  }
  return result;
}

// Tells whether another DOS would surely find this host name under the same DOS name. With both
// a.gl and A.GL in a folder, A.GL is not literal, since either could answer to it. A '~' is
// refused outright, because aliases may be numbered differently there.
bool Machine::Impl::Literal(const std::string& folder, std::string_view host,
                            std::string_view dosName) const {
  if (Upper(host) != dosName || dosName.find('~') != std::string_view::npos) return false;
  auto table = cache.Get(folder);
  if (!table) return true;  // only names spelt in one case can be found there
  for (const NameTable::Entry& e : table->entries) {
    std::string_view other = table->Host(e);
    if (other.size() == host.size() && other != host && Upper(other) == dosName) return false;
  }
  return true;
}

void Machine::Impl::Named(const Target& t, NamedPath& out) const {
  std::vector<std::string> dos = t.place.dos, names = t.place.names;
  if (!t.name.empty()) {
    dos.push_back(t.name);
    names.push_back(t.hostName);
  }
  out.dos = JoinDos(t.place.drive, dos);
  out.host = HostOf(t);
  out.leaf = dos.empty() ? std::string() : dos.back();
  out.literal = true;
  std::string folder = Find(t.place.drive)->host;
  // One component that is not literal spoils the whole path: in C:\LONGFO~1\X.GL the first fails
  // and X.GL is not looked at. The walk goes down by host names, as the listings are keyed by host
  // folder.
  for (size_t i = 0; i < dos.size() && out.literal; ++i) {
    out.literal = Literal(folder, names[i], dos[i]);
    folder = JoinHost(folder, names[i]);
  }
}

// Remembers first bytes by host path and trusts them only while the file's stamp is unchanged.
bool detail::ProgramHeads::Read(const std::string& host, const struct stat& st, char (&head)[4],
                                ssize_t& n) {
  const Stamp stamp = Stamp::Of(st);
  auto it = heads_.find(host);
  if (it != heads_.end()) {
    const Head& h = it->second;
    if (h.stamp == stamp) {
      std::memcpy(head, h.bytes, sizeof head);
      n = h.n;
      return true;
    }
    // Dropped before the open, so stale bytes do not outlive a failed one.
    heads_.erase(it);
  }
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  n = ::read(fd, head, sizeof head);
  ::close(fd);
  // A file changed this recently could be rewritten under the same stamp, so its bytes are used
  // once and not kept.
  if (n < 0 || ChangedWithinTick(st)) return true;
  // Emptying the whole cache costs only new reads. It must come before the reference below is
  // taken.
  if (heads_.size() >= kMaxHeads) heads_.clear();
  Head& h = heads_[host];
  h = Head{stamp, {}, n};
  std::memcpy(h.bytes, head, sizeof head);
  return true;
}

Error Machine::LastExecError() const { return impl_->lastExec; }

int Machine::LastReturnCode() const { return impl_->runner ? impl_->runner->ReturnCode() : 0; }

// The settings stay for later EXECs until set again; DescribeStart copies them and clears nothing.
void Machine::SetChildStreams(int in, int out, bool nul, std::string inHost, std::string outHost) {
  impl_->childIn = in;
  impl_->childOut = out;
  impl_->childNul = nul;
  impl_->childInHost = std::move(inHost);
  impl_->childOutHost = std::move(outHost);
}

void Machine::SetDosEnvironment(std::vector<std::pair<std::string, std::string>> environment) {
  impl_->dosEnvironment = std::move(environment);
}

// The runner must outlive its use here, as LastReturnCode asks it too.
void Machine::SetRunner(Runner* runner) { impl_->runner = runner; }

void Machine::SetExecHooks(std::function<void()> before, std::function<void()> after) {
  impl_->before = std::move(before);
  impl_->after = std::move(after);
}

void Machine::SetConsoleSink(std::function<void(const std::string&)> sink) {
  impl_->sink = std::move(sink);
}

void Machine::ConsoleLine(const std::string& line) const {
  // An empty sink brings back standard error.
  if (impl_->sink) {
    impl_->sink(line);
  } else {
    std::cerr << line << '\n';
  }
}

void Machine::InjectWriteFailures(int count) { impl_->writeFailures = count; }

}  // namespace dos
