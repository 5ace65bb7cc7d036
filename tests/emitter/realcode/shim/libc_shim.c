/* The libc of the freestanding guest build: memory functions and a bump
 * allocator. Built with loop-pattern recognition off, or the compiler would
 * turn these loops back into calls of themselves. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define ARENA_BYTES (8u << 20)

static unsigned char arena[ARENA_BYTES] __attribute__((aligned(16)));
static size_t arena_used;

void *memcpy(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  if ((((uintptr_t)d | (uintptr_t)s) & 3) == 0) {
    for (; n >= 16; n -= 16, d += 16, s += 16) {
      uint32_t a = ((const uint32_t *)s)[0], b = ((const uint32_t *)s)[1];
      uint32_t c = ((const uint32_t *)s)[2], e = ((const uint32_t *)s)[3];
      ((uint32_t *)d)[0] = a;
      ((uint32_t *)d)[1] = b;
      ((uint32_t *)d)[2] = c;
      ((uint32_t *)d)[3] = e;
    }
    for (; n >= 4; n -= 4, d += 4, s += 4) *(uint32_t *)d = *(const uint32_t *)s;
  }
  while (n--) *d++ = *s++;
  return dst;
}

void *memmove(void *dst, const void *src, size_t n) {
  unsigned char *d = dst;
  const unsigned char *s = src;
  if (d <= s || d >= s + n) return memcpy(dst, src, n);
  while (n--) d[n] = s[n];
  return dst;
}

void *memset(void *dst, int c, size_t n) {
  unsigned char *d = dst;
  if (((uintptr_t)d & 3) == 0) {
    uint32_t word = (unsigned char)c * 0x01010101u;
    for (; n >= 16; n -= 16, d += 16) {
      ((uint32_t *)d)[0] = word;
      ((uint32_t *)d)[1] = word;
      ((uint32_t *)d)[2] = word;
      ((uint32_t *)d)[3] = word;
    }
    for (; n >= 4; n -= 4, d += 4) *(uint32_t *)d = word;
  }
  while (n--) *d++ = (unsigned char)c;
  return dst;
}

int memcmp(const void *a, const void *b, size_t n) {
  const unsigned char *x = a, *y = b;
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x - *y;
  return 0;
}

size_t strlen(const char *s) {
  const char *p = s;
  while (*p) ++p;
  return (size_t)(p - s);
}

void *malloc(size_t n) {
  size_t rounded = (n + 15) & ~(size_t)15;
  if (rounded < n || rounded > ARENA_BYTES - arena_used) return NULL;
  void *p = arena + arena_used;
  arena_used += rounded;
  return p;
}

void *calloc(size_t count, size_t n) {
  if (n && count > (size_t)-1 / n) return NULL;
  void *p = malloc(count * n);
  /* The arena starts zeroed and is never reused. */
  return p;
}

void *realloc(void *p, size_t n) {
  /* The old block's size is unknown: copy what can lie between it and the
   * arena's end, at most n bytes. */
  size_t available = p ? (size_t)(arena + arena_used - (unsigned char *)p) : 0;
  void *q = malloc(n);
  if (q && p) memcpy(q, p, n < available ? n : available);
  return q;
}

void free(void *p) { (void)p; }

/* Forgets every allocation; the program's start calls it before each round.
 * calloc relies on fresh arena bytes being zero. */
void realcode_heap_reset(void);
void realcode_heap_reset(void) {
  memset(arena, 0, arena_used);
  arena_used = 0;
}
