#include "host/clone_vfork.h"

namespace host::detail {
namespace {
bool g_allowed = kHaveCloneVfork;
bool g_refused = false;
}  // namespace

bool CloneVforkAllowed() { return g_allowed && !g_refused; }
void AllowCloneVforkForTests(bool allowed) { g_allowed = allowed && kHaveCloneVfork; }
void CloneVforkRefused() { g_refused = true; }

}  // namespace host::detail

#if defined(__linux__) && defined(__x86_64__)
// The return address is taken off the stack before the call and put back
// after it, in each process from its own register: the child's first calls
// write over the very stack slot the caller's return address stood in, and
// the caller, held until the child's execve, must not return through what
// the child left there. Where a shadow stack is in use, the child jumps back
// instead of returning, so that the stack it shares with the caller stays as
// the caller left it; the caller's return then matches it. rdsspq reads 0
// where there is no shadow stack, and is a no-op on processors without one.
asm(R"(
  .text
  .globl fdk_clone_vfork
  .hidden fdk_clone_vfork
  .type fdk_clone_vfork, @function
  .p2align 4
fdk_clone_vfork:
  .cfi_startproc
  endbr64
  popq %rdx
  .cfi_adjust_cfa_offset -8
  .cfi_register %rip, %rdx
  movl $435, %eax
  syscall
  pushq %rdx
  .cfi_adjust_cfa_offset 8
  .cfi_rel_offset %rip, 0
  xorl %esi, %esi
  rdsspq %rsi
  testq %rsi, %rsi
  je 1f
  testq %rax, %rax
  jnz 1f
  popq %rdx
  jmp *%rdx
1:
  ret
  .cfi_endproc
  .size fdk_clone_vfork, .-fdk_clone_vfork
)");

// The child's registers are the caller's but for rax and the stack: fn and
// arg ride in r8 and r9, which the syscall keeps. Nothing lies above the
// child's first frame, which the unwind information says.
asm(R"(
  .text
  .globl fdk_clone_beside
  .hidden fdk_clone_beside
  .type fdk_clone_beside, @function
  .p2align 4
fdk_clone_beside:
  .cfi_startproc
  endbr64
  movq %rdx, %r8
  movq %rcx, %r9
  movl $435, %eax
  syscall
  testq %rax, %rax
  jz 1f
  ret
1:
  .cfi_undefined %rip
  xorl %ebp, %ebp
  movq %r9, %rdi
  callq *%r8
  ud2
  .cfi_endproc
  .size fdk_clone_beside, .-fdk_clone_beside
)");
#endif
