/* fdk's resident part: what stays in memory while a program started from a
 * batch file runs, as COMMAND.COM kept a few kilobytes resident while its
 * transient part was overwritten and loaded again afterwards.
 *
 * fdk (the transient part) replaces itself with this program to run a
 * child; this program starts the child, waits for it and replaces itself
 * with fdk again, which reads the batch file on from the remembered offset.
 * The process stays the same one for whoever started fdk.
 *
 * Command line, written by fdk:
 *   fdk-resident CWD CLEANUP OUT ERR AFTER FDK N ARG1 .. ARGN PROGRAM ARGS ..
 *   fdk-resident CWD CLEANUP OUT ERR AFTER FDK N ARG1 .. ARGN --running PID MODES
 *   CWD      the child's working folder ("" keeps ours)
 *   CLEANUP  a folder of this run only (DOSBox's configuration and its run
 *            drive of links), removed with what it holds once the child has
 *            ended; "" for none
 *   OUT ERR  descriptors the child gets as its standard output and error,
 *            or "-" for ours
 *   AFTER    text for our standard output once the child has ended
 *   FDK      the program to start again, with ARG1 .. ARGN (ARG1 is its
 *            argv[0]); to these this program adds "--exec-error ERRNO" when
 *            PROGRAM could not be started, "--interrupted" when a SIGINT
 *            came while it ran, and "--level N" once it has ended: the
 *            program's return code (ERRORLEVEL). For a DOS program, whose
 *            DOSBox ends with 0 whatever the program returned, that is the
 *            number of the folder L1 .. L255 DOSBox made in CLEANUP (none: 0); otherwise the
 *            exit status, 128 + the signal for a child ended by one.
 *   --running a child fdk started itself and handed over once it had run
 *            for a while (a program that ends at once costs no start of
 *            fdk): its pid, and the terminal's modes from before it as the
 *            kernel keeps them, in hex ("-" for none). It is tied to this
 *            process already (PR_SET_PDEATHSIG outlives exec).
 *
 * Signals, as a job-control shell handles them:
 * - The child leads a process group of its own (fdk made it so for a child
 *   it hands over), which is the terminal's foreground group while it runs
 *   when ours was: the terminal's keys are the program's.
 * - A SIGINT that ends the child (Ctrl-C) is remembered, and so is one sent
 *   to us, so that fdk asks whether to end the batch. SIGQUIT is the
 *   child's.
 * - A stop of the child (Ctrl-Z) stops us too, with the terminal ours again
 *   and in the modes from before the child, so that the shell that started
 *   us sees the job stopped; a SIGTSTP sent to us is passed to the child's
 *   group first. When we are continued (fg) the child's group is continued
 *   too, in front on the terminal again and in the modes it had.
 * - A signal that would end us (SIGTERM, SIGHUP, ...) is passed on to the
 *   child's group as SIGTERM (with SIGCONT, should it be stopped); after a
 *   short wait the group is killed, the terminal is ours again with its
 *   modes as they were before the child started, and we end by the same
 *   signal. The child also gets SIGTERM should we die at once
 *   (PR_SET_PDEATHSIG), so no child outlives us.
 * - A signal that was ignored when we started stays ignored, for the child
 *   too.
 * Every signal we wait for stays blocked, and is taken with sigtimedwait:
 * no handler runs, and whatever is still pending when fdk starts again is
 * delivered to fdk's own handlers.
 *
 * On x86-64 this is built without any C library or runtime: a few pages of
 * code and the stack are all it keeps. Elsewhere (FDK_RESIDENT_HOSTED) the
 * same code runs on the C library's system call wrapper.
 */
#include <asm/ioctls.h>
#include <asm/unistd.h>
#include <linux/fcntl.h>
#include <linux/prctl.h>

#ifdef FDK_RESIDENT_HOSTED
#include <errno.h>
#include <unistd.h>
#endif

typedef unsigned long ulong;

/* The numbers every Linux port but alpha, mips, parisc and sparc share. */
enum {
  kSigHup = 1,
  kSigInt = 2,
  kSigQuit = 3,
  kSigKill = 9,
  kSigUsr1 = 10,
  kSigUsr2 = 12,
  kSigPipe = 13,
  kSigAlrm = 14,
  kSigTerm = 15,
  kSigChld = 17,
  kSigCont = 18,
  kSigTstp = 20,
  kSigTtou = 22,
  kSigXcpu = 24,
  kSigXfsz = 25,
  kSigVtalrm = 26,
  kSigProf = 27,
  kSigPwr = 30,
};
enum { kSigBlock = 0, kSigUnblock = 1, kSigSetMask = 2 };
enum { kWaitNoHang = 1, kWaitUntraced = 2 };
#define kSigDefault ((void*)0)
#define kSigIgnore ((void*)1)

/* How often the wait looks for a half-stopped child (UnstickHalfStop). */
enum { kHalfStopCheckNs = 250 * 1000 * 1000 };
/* How long a child has to end after our SIGTERM before it is killed. */
enum { kGraceTicks = 20, kTickNs = 100 * 1000 * 1000 };
/* At most this many arguments for fdk. */
enum { kMaxFdkArgs = 120 };

/* The kernel's own sigaction record (not the C library's). */
struct KernelSigaction {
  void* handler;
  ulong flags;
  void* restorer;
  ulong mask;
};
struct KernelTimespec {
  long sec;
  long nsec;
};

#ifdef FDK_RESIDENT_HOSTED

static long Sys(long n, long a, long b, long c, long d, long e) {
  long r = syscall(n, a, b, c, d, e);
  return r < 0 ? -errno : r;
}
static long Fork(void) {
  long r = fork();
  return r < 0 ? -errno : r;
}

#else

static long Sys(long n, long a, long b, long c, long d, long e) {
  register long r10 __asm__("r10") = d;
  register long r8 __asm__("r8") = e;
  long ret;
  __asm__ volatile("syscall"
                   : "=a"(ret)
                   : "a"(n), "D"(a), "S"(b), "d"(c), "r"(r10), "r"(r8)
                   : "rcx", "r11", "memory");
  return ret;
}
/* clone without CLONE_VM and without a new stack is fork. */
static long Fork(void) { return Sys(__NR_clone, kSigChld, 0, 0, 0, 0); }

/* The compiler may call these for plain loops and copies. */
void* memset(void* d, int c, ulong n) {
  unsigned char* p = d;
  while (n--) *p++ = (unsigned char)c;
  return d;
}
void* memcpy(void* d, const void* s, ulong n) {
  unsigned char* p = d;
  const unsigned char* q = s;
  while (n--) *p++ = *q++;
  return d;
}

#endif

#define SYS0(n) Sys(__NR_##n, 0, 0, 0, 0, 0)
#define SYS1(n, a) Sys(__NR_##n, (long)(a), 0, 0, 0, 0)
#define SYS2(n, a, b) Sys(__NR_##n, (long)(a), (long)(b), 0, 0, 0)
#define SYS3(n, a, b, c) Sys(__NR_##n, (long)(a), (long)(b), (long)(c), 0, 0)
#define SYS4(n, a, b, c, d) Sys(__NR_##n, (long)(a), (long)(b), (long)(c), (long)(d), 0)

static ulong Bit(int sig) { return 1UL << (sig - 1); }

static __attribute__((noreturn)) void Exit(int code) {
  for (;;) SYS1(exit_group, code);
}

static ulong Length(const char* s) {
  ulong n = 0;
  while (s[n]) ++n;
  return n;
}

static void Say(const char* a, const char* b, const char* c) {
  const char* parts[3] = {a, b, c};
  for (int i = 0; i < 3; ++i)
    if (parts[i]) SYS3(write, 2, parts[i], Length(parts[i]));
}

/* A decimal number up to `max`, or -1. */
static long Bounded(const char* s, long max) {
  long n = 0;
  if (!*s) return -1;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return -1;
    n = n * 10 + (*s - '0');
    if (n > max) return -1;
  }
  return n;
}

static long Number(const char* s) { return Bounded(s, 1000000); }

static int Same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

/* Hex text into at most `size` bytes; false when malformed or too long. */
static int FromHex(const char* s, char* out, ulong size) {
  ulong n = 0;
  for (; s[0]; s += 2) {
    int hi = HexDigit(s[0]), lo = s[1] ? HexDigit(s[1]) : -1;
    if (hi < 0 || lo < 0 || n == size) return 0;
    out[n++] = (char)(hi * 16 + lo);
  }
  return n > 0;
}

static char* Decimal(long n, char* end) {
  *--end = 0;
  do *--end = (char)('0' + n % 10);
  while ((n /= 10) != 0);
  return end;
}

static void SetMask(int how, ulong set) { SYS4(rt_sigprocmask, how, &set, 0, sizeof set); }

static void SetAction(int sig, void* handler) {
  struct KernelSigaction a = {handler, 0, 0, 0};
  SYS4(rt_sigaction, sig, &a, 0, sizeof a.mask);
}

/* Waits for one of `set` (blocked), at most `ns` nanoseconds when ns > 0. */
static long TakeSignal(ulong set, long ns) {
  char info[128];
  struct KernelTimespec t = {ns / 1000000000L, ns % 1000000000L};
  return SYS4(rt_sigtimedwait, &set, info, ns > 0 ? &t : 0, sizeof set);
}

/* Empties a folder of ours: files and links go (a link never takes what it
 * names with it), folders are emptied first, at most `depth` deep. */
static void Empty(long dfd, int depth) {
  char buf[2048] __attribute__((aligned(8)));
  long n;
  while ((n = SYS3(getdents64, dfd, buf, sizeof buf)) > 0) {
    for (long at = 0; at < n;) {
      /* struct linux_dirent64: inode (8), offset (8), length (2), type (1), name */
      unsigned short reclen = *(unsigned short*)(buf + at + 16);
      const char* name = buf + at + 19;
      at += reclen;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      if (SYS3(unlinkat, dfd, name, 0) == 0 || depth == 0) continue;
      long sub = SYS4(openat, dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
      if (sub < 0) continue;
      Empty(sub, depth - 1);
      SYS1(close, sub);
      SYS3(unlinkat, dfd, name, AT_REMOVEDIR);
    }
  }
}

static void RemoveFolder(const char* folder) {
  if (!*folder) return;
  long dfd = SYS4(openat, AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (dfd >= 0) {
    Empty(dfd, 3);
    SYS1(close, dfd);
  }
  SYS3(unlinkat, AT_FDCWD, folder, AT_REMOVEDIR);
}

/* A descriptor named on the command line: -1 for "-", -2 when malformed. */
static long Descriptor(const char* s) {
  if (s[0] == '-' && !s[1]) return -1;
  long n = Number(s);
  return n < 0 ? -2 : n;
}

/* --- The terminal and the child's process group --- */

/* The terminal shared with the child: the first of our standard
 * descriptors that is one; -1 when none is. */
static long SharedTerminal(void) {
  char modes[64];
  for (long fd = 0; fd <= 2; ++fd)
    if (SYS3(ioctl, fd, TCGETS, modes) == 0) return fd;
  return -1;
}

/* The terminal's foreground group, or -1. */
static long Foreground(long tty) {
  int group = 0;
  if (tty < 0 || SYS3(ioctl, tty, TIOCGPGRP, &group) != 0) return -1;
  return group;
}

/* The terminal ioctls that change it, from the background too: SIGTTOU is
 * held meanwhile (it is none of the signals we take). */
static void TerminalSet(long tty, ulong request, void* arg) {
  if (tty < 0) return;
  SetMask(kSigBlock, Bit(kSigTtou));
  SYS3(ioctl, tty, request, arg);
  SetMask(kSigUnblock, Bit(kSigTtou));
}

static void GiveTerminal(long tty, long group) {
  int g = (int)group;
  TerminalSet(tty, TIOCSPGRP, &g);
}

/* To the child's group, or to the child alone should it have none. */
static void SignalGroup(long pid, int sig) {
  if (SYS2(kill, -pid, sig) != 0) SYS2(kill, pid, sig);
}

/* The text of /proc/PID/stat, or with `children` of its list of children,
 * into `buf`; 0 when there is none. */
static long ProcRead(long pid, int children, char* buf, long size) {
  char path[80], number[24];
  const char* n = Decimal(pid, number + sizeof number);
  const char* parts[5] = {"/proc/", n, children ? "/task/" : "/stat", children ? n : "",
                          children ? "/children" : ""};
  long at = 0;
  for (int i = 0; i < 5; ++i)
    for (const char* c = parts[i]; *c && at < (long)sizeof path - 1; ++c) path[at++] = *c;
  path[at] = 0;
  long fd = SYS4(openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  long got = SYS3(read, fd, buf, size - 1);
  SYS1(close, fd);
  if (got <= 0) return 0;
  buf[got] = 0;
  return got;
}

/* A process's state letter as /proc shows it ('S', 'T', 'D'...), 0 when gone. */
static char State(long pid) {
  char buf[512];
  if (!ProcRead(pid, 0, buf, sizeof buf)) return 0;
  const char* close = 0;
  for (const char* c = buf; *c; ++c)
    if (*c == ')') close = c;
  return close && close[1] == ' ' ? close[2] : 0;
}

/* A shell that starts its commands with vfork waits, and cannot stop, until
 * the new command is under way; a stop (Ctrl-Z) that catches the command
 * before that stops it and leaves the shell waiting, the job half stopped
 * for good. Continuing the group lets the command go on (and drops the stop
 * the shell had waiting), and once the shell is free the stop is sent
 * again. */
static void UnstickHalfStop(long pid) {
  char buf[256];
  if (State(pid) != 'D' || !ProcRead(pid, 1, buf, sizeof buf)) return;
  for (const char* c = buf; *c;) {
    long child = 0;
    while (*c == ' ') ++c;
    if (*c < '0' || *c > '9') break;
    while (*c >= '0' && *c <= '9') child = child * 10 + (*c++ - '0');
    if (State(child) == 'T') {
      SignalGroup(pid, kSigCont);
      struct KernelTimespec pause = {0, 1000 * 1000};
      for (int i = 0; i < 100 && State(pid) == 'D'; ++i) SYS2(nanosleep, &pause, 0);
      SignalGroup(pid, kSigTstp);
      return;
    }
  }
}

static __attribute__((noreturn)) void RunChild(long parent, const char* cwd, long out, long err,
                                               char** argv, char** envp, int reportFd, long front) {
  int failed;
  /* Should we die without passing anything on, the child ends too. */
  SYS2(prctl, PR_SET_PDEATHSIG, kSigTerm);
  if (SYS0(getppid) != parent) Exit(127);
  /* A process group of its own, in front when we are. */
  SYS2(setpgid, 0, 0);
  if (front >= 0) GiveTerminal(front, SYS0(getpid));
  SetAction(kSigPipe, kSigDefault);
  SetMask(kSigSetMask, 0);
  if (*cwd && (failed = (int)-SYS1(chdir, cwd)) > 0) goto report;
  if (out >= 0) SYS2(dup2, out, 1);
  if (err >= 0) SYS2(dup2, err, 2);
  /* The child gets the three standard descriptors only; the report pipe
   * closes itself at the exec. */
  if (reportFd > 3) SYS3(close_range, 3, reportFd - 1, 0);
  SYS3(close_range, reportFd + 1, ~0U, 0);
  failed = (int)-SYS3(execve, argv[0], argv, envp);
report:
  SYS3(write, reportFd, &failed, sizeof failed);
  Exit(127);
}

/* The return code of a child that has ended with `status`: see LEVEL above.
 * Kept out of line: its buffer is on the stack only once the child has
 * ended, not in the frame that waits for it, where it would make one more
 * page of ours resident while the program runs. */
static __attribute__((noinline)) long Level(const char* cleanup, int status) {
  if (*cleanup) {
    char buf[2048] __attribute__((aligned(8)));
    long level = 0, n;
    long dfd = SYS4(openat, AT_FDCWD, cleanup, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (dfd < 0) return 0;
    while ((n = SYS3(getdents64, dfd, buf, sizeof buf)) > 0) {
      for (long at = 0; at < n;) {
        unsigned short reclen = *(unsigned short*)(buf + at + 16);
        const char* name = buf + at + 19;
        at += reclen;
        long v = name[0] == 'L' ? Bounded(name + 1, 255) : -1;
        if (v >= 1) level = v;
      }
    }
    SYS1(close, dfd);
    return level;
  }
  if ((status & 0x7f) == 0) return (status >> 8) & 0xFF;
  return (128 + (status & 0x7f)) & 0xFF;
}

static int Resident(int argc, char** argv, char** envp) {
  static const int kFatal[] = {kSigHup,  kSigTerm, kSigUsr1,   kSigUsr2, kSigPipe, kSigAlrm,
                               kSigXcpu, kSigXfsz, kSigVtalrm, kSigProf, kSigPwr};
  enum { kFixed = 8 };
  long n = argc > kFixed ? Number(argv[kFixed - 1]) : -1;
  long out = argc > kFixed ? Descriptor(argv[3]) : -2;
  long err = argc > kFixed ? Descriptor(argv[4]) : -2;
  if (n < 1 || n > kMaxFdkArgs || kFixed + n >= argc || out < -1 || err < -1) {
    Say("fdk-resident: this is a part of fdk and is started only by it\n", 0, 0);
    return 2;
  }
  const char* cwd = argv[1];
  const char* cleanup = argv[2];
  const char* after = argv[5];
  const char* fdk = argv[6];
  char** fdkArgs = argv + kFixed;
  char** child = argv + kFixed + n;
  /* pid_max is at most 2^22. */
  int adopt = Same(child[0], "--running");
  long running = adopt && child[1] ? Bounded(child[1], 1L << 22) : 0;
  if (adopt && (running <= 0 || !child[2])) {
    Say("fdk-resident: no child to take over\n", 0, 0);
    return 2;
  }

  /* What we take with sigtimedwait; a signal ignored at our start is left
   * alone. SIGCHLD must not be ignored, or the child would be reaped for us. */
  ulong fatal = 0, interactive = 0;
  for (ulong i = 0; i < sizeof kFatal / sizeof kFatal[0]; ++i) {
    struct KernelSigaction old;
    if (SYS4(rt_sigaction, kFatal[i], 0, &old, sizeof old.mask) == 0 && old.handler != kSigIgnore)
      fatal |= Bit(kFatal[i]);
  }
  for (int sig = kSigInt; sig <= kSigQuit; ++sig) {
    struct KernelSigaction old;
    if (SYS4(rt_sigaction, sig, 0, &old, sizeof old.mask) == 0 && old.handler != kSigIgnore)
      interactive |= Bit(sig);
  }
  /* A stop meant for us goes to the child first; one that was ignored at
   * our start stays ignored. */
  ulong jobs = Bit(kSigCont);
  {
    struct KernelSigaction old;
    if (SYS4(rt_sigaction, kSigTstp, 0, &old, sizeof old.mask) == 0 && old.handler != kSigIgnore)
      jobs |= Bit(kSigTstp);
  }
  SetAction(kSigChld, kSigDefault);
  ulong taken = fatal | interactive | jobs | Bit(kSigChld);
  /* fdk handed every signal over blocked; the others are delivered now. */
  SetMask(kSigSetMask, taken);

  const long tty = SharedTerminal();
  const long ours = SYS1(getpgid, 0);
  char modes[64] = {0}; /* the kernel's termios, 36 bytes or so */
  int haveModes = adopt ? !Same(child[2], "-") && FromHex(child[2], modes, sizeof modes)
                        : tty >= 0 && SYS3(ioctl, tty, TCGETS, modes) == 0;
  char childModes[64] = {0}; /* the child's, while it is stopped */
  int haveChildModes = 0;

  long execError = 0;
  int interrupted = 0;
  int report[2];
  long pid = adopt ? running : SYS2(pipe2, report, O_CLOEXEC);
  if (!adopt && pid == 0) {
    long parent = SYS0(getpid);
    long front = Foreground(tty) == ours ? tty : -1;
    pid = Fork();
    if (pid == 0) RunChild(parent, cwd, out, err, child, envp, report[1], front);
    if (pid > 0) {
      SYS2(setpgid, pid, pid); /* both sides make the group, whichever runs first */
      if (front >= 0) GiveTerminal(front, pid);
    }
    SYS1(close, report[1]);
    /* The child's streams are its own: fdk started again must not get them. */
    if (out > 2) SYS1(close, out);
    if (err > 2 && err != out) SYS1(close, err);
    if (pid > 0) {
      int failed = 0;
      if (SYS3(read, report[0], &failed, sizeof failed) == (long)sizeof failed && failed > 0)
        execError = failed;
    }
    SYS1(close, report[0]);
  }
  if (pid < 0) execError = -pid;

  /* The child may have ended before we wait: look before every wait. */
  int status = 0;
  int continued = 0;
  while (pid > 0) {
    long changed = SYS4(wait4, pid, &status, kWaitNoHang | kWaitUntraced, 0);
    if (changed == pid && (status & 0xff) == 0x7f) {
      /* Stopped: the terminal ours again as it was before the child, and we
       * stop as the default action would. */
      if (Foreground(tty) == pid) {
        haveChildModes = SYS3(ioctl, tty, TCGETS, childModes) == 0;
        GiveTerminal(tty, ours);
        if (haveModes) TerminalSet(tty, TCSETSW, modes);
      }
      SYS2(kill, SYS0(getpid), kSigTstp);
      SetMask(kSigUnblock, Bit(kSigTstp));
      SetMask(kSigBlock, Bit(kSigTstp) & taken);
      /* Continued, or never stopped (a group with no shell to continue it
       * drops the stop): the child goes on either way. */
      while (TakeSignal(Bit(kSigCont), 1) == kSigCont) {
      }
      continued = 1;
    } else if (changed == pid || changed < 0) {
      break;
    } else {
      long sig = TakeSignal(taken, kHalfStopCheckNs);
      if (sig == -11 /* EAGAIN: the time passed */) {
        UnstickHalfStop(pid);
      } else if (sig == kSigInt) {
        interrupted = 1;
      } else if (sig == kSigTstp) {
        SignalGroup(pid, kSigTstp);
      } else if (sig == kSigCont) {
        continued = 1;
      } else if (sig > 0 && sig != kSigQuit && sig != kSigChld) {
        /* We are being ended: the child's group first. */
        SignalGroup(pid, kSigTerm);
        SignalGroup(pid, kSigCont);
        long gone = SYS4(wait4, pid, &status, kWaitNoHang, 0);
        for (int tick = 0; tick < kGraceTicks && gone != pid; ++tick) {
          TakeSignal(Bit(kSigChld), kTickNs);
          gone = SYS4(wait4, pid, &status, kWaitNoHang, 0);
        }
        if (gone != pid) {
          SignalGroup(pid, kSigKill);
          SYS4(wait4, pid, &status, 0, 0);
        }
        if (Foreground(tty) == pid) GiveTerminal(tty, ours);
        if (haveModes) TerminalSet(tty, TCSETS, modes);
        SYS3(write, 1, after, Length(after));
        RemoveFolder(cleanup);
        SYS2(kill, SYS0(getpid), sig);
        SetMask(kSigUnblock, Bit((int)sig));
        Exit(128 + (int)sig);
      }
    }
    if (continued) {
      /* We go on: the child too, in front when we are, in its own modes. */
      continued = 0;
      if (Foreground(tty) == ours) {
        if (haveChildModes) TerminalSet(tty, TCSETSW, childModes);
        GiveTerminal(tty, pid);
      }
      haveChildModes = 0;
      SignalGroup(pid, kSigCont);
    }
  }
  long level = -1;
  if (pid > 0) {
    /* The terminal is ours again; a Ctrl-C that ended the program is one
     * for the batch's question. */
    if (Foreground(tty) == pid) GiveTerminal(tty, ours);
    if ((status & 0x7f) == kSigInt) interrupted = 1;
    SYS3(write, 1, after, Length(after));
    if (!execError) level = Level(cleanup, status);
  }
  RemoveFolder(cleanup);

  /* fdk again, with the signals still blocked: fdk takes them up. */
  char* args[kMaxFdkArgs + 7];
  char number[24], levelText[24];
  long k = 0;
  for (; k < n; ++k) args[k] = fdkArgs[k];
  if (execError) {
    args[k++] = "--exec-error";
    args[k++] = Decimal(execError, number + sizeof number);
  }
  if (interrupted) args[k++] = "--interrupted";
  if (level >= 0) {
    args[k++] = "--level";
    args[k++] = Decimal(level, levelText + sizeof levelText);
  }
  args[k] = 0;
  SYS3(execve, fdk, args, envp);
  Say("fdk-resident: cannot start ", fdk, " again\n");
  return 1;
}

#ifdef FDK_RESIDENT_HOSTED

int main(int argc, char** argv, char** envp) { return Resident(argc, argv, envp); }

#else

/* The process starts here: the stack holds argc, argv, NULL, envp, NULL. */
__attribute__((used, noreturn)) void ResidentStart(long* sp) {
  int argc = (int)sp[0];
  char** argv = (char**)(sp + 1);
  Exit(Resident(argc, argv, argv + argc + 1));
}
__asm__(
    ".text\n"
    ".global _start\n"
    ".type _start,@function\n"
    "_start:\n"
    "  xor %ebp, %ebp\n"
    "  mov %rsp, %rdi\n"
    "  and $-16, %rsp\n"
    "  call ResidentStart\n"
    "  hlt\n");

#endif
