/* The kernel mix: six small kernels of the kinds that fill game code, built
 * for the SH-4 (translated, interpreted, under qemu-sh4) and for the host.
 * No library calls and no integer division, so the guest build needs no
 * support code; every kernel folds its result into one checksum. Each
 * kernel stays a function of its own, so that profiles tell them apart. */
#include "kernels.h"

#include <stdint.h>

/* A byte-code machine whose dispatch is one dense switch. */
enum {
  OP_PUSH, OP_LOAD, OP_STORE, OP_ADD, OP_SUB, OP_XOR, OP_SHL, OP_SHR,
  OP_AND, OP_MUL, OP_DUP, OP_DROP, OP_DEC, OP_JNZ, OP_INC, OP_HALT
};

static uint32_t __attribute__((noinline)) run_bytecode(const uint8_t *code, uint32_t *locals) {
  uint32_t stack[16];
  int sp = 0;
  int pc = 0;
  for (;;) {
    uint8_t op = code[pc++];
    switch (op) {
    case OP_PUSH: stack[sp++] = code[pc++]; break;
    case OP_LOAD: stack[sp++] = locals[code[pc++]]; break;
    case OP_STORE: locals[code[pc++]] = stack[--sp]; break;
    case OP_ADD: sp--; stack[sp - 1] += stack[sp]; break;
    case OP_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
    case OP_XOR: sp--; stack[sp - 1] ^= stack[sp]; break;
    case OP_SHL: sp--; stack[sp - 1] <<= stack[sp] & 31; break;
    case OP_SHR: sp--; stack[sp - 1] >>= stack[sp] & 31; break;
    case OP_AND: sp--; stack[sp - 1] &= stack[sp]; break;
    case OP_MUL: sp--; stack[sp - 1] *= stack[sp]; break;
    case OP_DUP: stack[sp] = stack[sp - 1]; sp++; break;
    case OP_DROP: sp--; break;
    case OP_DEC: stack[sp - 1]--; break;
    case OP_INC: stack[sp - 1]++; break;
    case OP_JNZ: {
      int8_t offset = (int8_t)code[pc++];
      if (stack[--sp] != 0) pc += offset;
      break;
    }
    case OP_HALT: return stack[sp - 1];
    default: return 0xDEADu;
    }
  }
}

static uint32_t bytecode_kernel(uint32_t loops) {
  /* locals: 0 counter, 1 hash. hash = (hash * 33) ^ (counter << 3) + counter
   * >> 1, for counter = loops .. 1. */
  static const uint8_t program[] = {
    /* 0 */ OP_LOAD, 1, OP_PUSH, 33, OP_MUL,
    /* 5 */ OP_LOAD, 0, OP_PUSH, 3, OP_SHL, OP_XOR,
    /* 11 */ OP_LOAD, 0, OP_PUSH, 1, OP_SHR, OP_ADD,
    /* 17 */ OP_PUSH, 0xFF, OP_PUSH, 24, OP_SHL, OP_DUP, OP_DROP, OP_INC, OP_DEC, OP_DROP,
    /* 27 */ OP_STORE, 1,
    /* 29 */ OP_LOAD, 0, OP_DEC, OP_DUP, OP_STORE, 0,
    /* 35 */ OP_JNZ, (uint8_t)(0 - 37),
    /* 37 */ OP_LOAD, 1, OP_PUSH, 0, OP_AND, OP_LOAD, 1, OP_ADD, OP_HALT,
  };
  uint32_t locals[2] = {loops, 5381};
  return run_bytecode(program, locals);
}

/* Sieve of Eratosthenes over one byte per number. */
static uint8_t sieve_flags[16384];

static uint32_t __attribute__((noinline)) sieve_kernel(void) {
  const uint32_t n = sizeof sieve_flags;
  for (uint32_t i = 0; i < n; i++) sieve_flags[i] = 1;
  uint32_t count = 0;
  for (uint32_t i = 2; i < n; i++) {
    if (!sieve_flags[i]) continue;
    count++;
    for (uint32_t j = i + i; j < n; j += i) sieve_flags[j] = 0;
  }
  return count;
}

/* A shell sort that compares through a function pointer, as a generic
 * library sort does. */
typedef int (*compare_fn)(const void *, const void *);

static int compare_words(const void *a, const void *b) {
  uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
  return x < y ? -1 : x > y;
}

static void __attribute__((noinline)) sort_words(uint32_t *items, uint32_t count, compare_fn compare) {
  static const uint32_t gaps[] = {701, 301, 132, 57, 23, 10, 4, 1};
  for (uint32_t g = 0; g < sizeof gaps / sizeof gaps[0]; g++) {
    const uint32_t gap = gaps[g];
    for (uint32_t i = gap; i < count; i++) {
      uint32_t value = items[i];
      uint32_t j = i;
      while (j >= gap && compare(&items[j - gap], &value) > 0) {
        items[j] = items[j - gap];
        j -= gap;
      }
      items[j] = value;
    }
  }
}

static uint32_t sort_items[2048];

static uint32_t __attribute__((noinline)) sort_kernel(compare_fn compare) {
  const uint32_t n = sizeof sort_items / sizeof sort_items[0];
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < n; i++) {
    seed = seed * 1103515245u + 12345u;
    sort_items[i] = seed >> 8;
  }
  sort_words(sort_items, n, compare);
  uint32_t folded = 0;
  for (uint32_t i = 0; i < n; i++) folded = folded * 31 + sort_items[i];
  return folded;
}

/* Table-driven CRC-32 (reflected, polynomial 0xEDB88320). */
static uint32_t crc_table[256];
static uint8_t crc_data[8192];

static uint32_t __attribute__((noinline)) crc_kernel(void) {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[i] = c;
  }
  for (uint32_t i = 0; i < sizeof crc_data; i++) crc_data[i] = (uint8_t)(i * 7 + (i >> 5));
  uint32_t crc = 0xFFFFFFFFu;
  for (int pass = 0; pass < 4; pass++) {
    for (uint32_t i = 0; i < sizeof crc_data; i++) crc = crc_table[(crc ^ crc_data[i]) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

/* Single-precision matrix multiply, 24 x 24. */
#define MATRIX 24
static float matrix_a[MATRIX][MATRIX], matrix_b[MATRIX][MATRIX], matrix_c[MATRIX][MATRIX];

static uint32_t __attribute__((noinline)) matrix_kernel(void) {
  for (int i = 0; i < MATRIX; i++) {
    for (int j = 0; j < MATRIX; j++) {
      matrix_a[i][j] = (float)(i + j) * 0.25f;
      matrix_b[i][j] = (float)(i - j) * 0.125f;
    }
  }
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < MATRIX; i++) {
      for (int j = 0; j < MATRIX; j++) {
        float sum = 0.0f;
        for (int k = 0; k < MATRIX; k++) sum += matrix_a[i][k] * matrix_b[k][j];
        matrix_c[i][j] = sum;
      }
    }
    for (int i = 0; i < MATRIX; i++) matrix_a[i][i] += matrix_c[i][MATRIX - 1 - i] * 0.001f;
  }
  uint32_t folded = 0;
  for (int i = 0; i < MATRIX; i++) {
    for (int j = 0; j < MATRIX; j++) folded = folded * 33 + (uint32_t)(int32_t)matrix_c[i][j];
  }
  return folded;
}

/* Integer arithmetic and logic with a loop-carried dependence. */
static uint32_t __attribute__((noinline)) alu_kernel(uint32_t loops) {
  uint32_t a = 0x12345678u, b = 0x9ABCDEF0u, c = 1;
  for (uint32_t i = 0; i < loops; i++) {
    a += b ^ (c << 3);
    b = (b >> 7) | (b << 25);
    c = c * 5 + (a & 0xFF);
    a ^= c - i;
    b += (a >> 3) & 0x0F0F0F0Fu;
  }
  return a ^ b ^ c;
}

uint32_t kernel_mix_main(uint32_t scale) {
  uint32_t sum = 0;
  for (uint32_t round = 0; round < scale; round++) {
    sum = sum * 3 + bytecode_kernel(2000);
    sum = sum * 3 + sieve_kernel();
    sum = sum * 3 + sort_kernel(compare_words);
    sum = sum * 3 + crc_kernel();
    sum = sum * 3 + matrix_kernel();
    sum = sum * 3 + alu_kernel(40000);
  }
  return sum;
}
