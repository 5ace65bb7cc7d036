/* The guest's only contact with the outside: the Linux write and exit
 * system calls (TRAPA #0x13, call number in R3, arguments from R4). */
#include <stddef.h>
#include <stdlib.h>

#include "realcode.h"

enum { SYSCALL_EXIT = 1, SYSCALL_WRITE = 4 };

static long syscall3(long number, long a, long b, long c) {
  register long r3 __asm__("r3") = number;
  register long r4 __asm__("r4") = a;
  register long r5 __asm__("r5") = b;
  register long r6 __asm__("r6") = c;
  register long r0 __asm__("r0");
  __asm__ volatile("trapa #0x13" : "=r"(r0) : "r"(r3), "r"(r4), "r"(r5), "r"(r6) : "memory");
  return r0;
}

static void __attribute__((noreturn)) exit_with(int status) {
  for (;;) syscall3(SYSCALL_EXIT, status, 0, 0);
}

void realcode_output(const char *text, size_t length) {
  while (length) {
    long written = syscall3(SYSCALL_WRITE, 1, (long)text, (long)length);
    if (written <= 0) exit_with(3);
    text += written;
    length -= (size_t)written;
  }
}

void abort(void) { exit_with(134); }

/* bzip2's internal consistency checks end up here. */
void bz_internal_error(int code) {
  (void)code;
  exit_with(135);
}
