// The memory routines the compiler may call on its own in a freestanding build (for structure
// copies, zero-initialised arrays and loops it recognises). Firmware image only: the host build
// has its C library. Written with string instructions (Intel SDM volume 2, MOVS/STOS with REP,
// CMPS with REPE), so that the compiler cannot turn their bodies back into calls to themselves.
#include <stddef.h>
#include <stdint.h>

extern "C" {

// memmove and memset are written whole in assembly (naked: no prologue of the compiler's), which
// keeps each to the few instructions it needs. They follow the UEFI (Microsoft x64) calling
// convention on every target, so the host test can call them as the image does: the arguments
// in RCX, RDX and R8, the result in RAX; RSI and RDI are the caller's and are saved.
//
// An overlapping copy to a higher address runs backwards (direction flag set), from the last
// byte; the calling convention requires the flag clear again on return. The destination's
// distance above the source, taken unsigned, is below Length exactly when the destination starts
// inside the source after its first byte: the one case where a forward copy would overwrite
// bytes before they are read. (An empty copy never takes the backward way.)
//
// A copy between regions that do not overlap is a move like any other, so memcpy is a second
// name for memmove's first instruction: the image carries one copy routine, and the function
// order that places memmove places memcpy with it. (The names go through the preprocessor, as
// the host test builds this file under other names.)
#define ZORVANE_ASM_NAME(name) ZORVANE_ASM_STRING(name)
#define ZORVANE_ASM_STRING(name) #name
[[gnu::naked, gnu::ms_abi]] void* memmove(void*, const void*, size_t) {
  __asm__ volatile(
      ".globl " ZORVANE_ASM_NAME(memcpy) "\n"
      ZORVANE_ASM_NAME(memcpy) ":\n\t"
      "pushq %rsi\n\t"
      "pushq %rdi\n\t"
      "pushq %rcx\n\t"  // the destination, which is the result
      "movq %rcx, %rdi\n\t"
      "movq %rdx, %rsi\n\t"
      "subq %rdx, %rcx\n\t"  // the destination's distance above the source
      "cmpq %r8, %rcx\n\t"
      "movq %r8, %rcx\n\t"
      "jae 1f\n\t"
      "leaq -1(%rsi,%rcx), %rsi\n\t"
      "leaq -1(%rdi,%rcx), %rdi\n\t"
      "std\n"
      "1:\n\t"
      "rep movsb\n\t"
      "cld\n\t"
      "popq %rax\n\t"
      "popq %rdi\n\t"
      "popq %rsi\n\t"
      "retq");
}

// The fill byte is the low byte of Value.
[[gnu::naked, gnu::ms_abi]] void* memset(void*, int, size_t) {
  __asm__ volatile(
      "pushq %rdi\n\t"
      "pushq %rcx\n\t"  // the buffer, which is the result
      "movq %rcx, %rdi\n\t"
      "movl %edx, %eax\n\t"
      "movq %r8, %rcx\n\t"
      "rep stosb\n\t"
      "popq %rax\n\t"
      "popq %rdi\n\t"
      "retq");
}

// REPE CMPSB stops behind the first pair that differs, or behind the last pair when every pair is
// equal: the pair just before both pointers, the last one compared, then orders the regions as
// unsigned bytes.
[[gnu::ms_abi]] int memcmp(const void* A, const void* B, size_t Length) {
  if (Length == 0) {
    return 0;
  }
  const auto* Left = static_cast<const unsigned char*>(A);
  const auto* Right = static_cast<const unsigned char*>(B);
  __asm__ volatile("repe cmpsb" : "+S"(Left), "+D"(Right), "+c"(Length) : : "memory", "cc");
  return Left[-1] - Right[-1];
}

}  // extern "C"
