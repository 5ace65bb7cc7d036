/* Allocation from a bump arena; free only forgets. */
#ifndef REALCODE_SHIM_STDLIB_H
#define REALCODE_SHIM_STDLIB_H
#include <stddef.h>

void *malloc(size_t n);
void *calloc(size_t count, size_t n);
void *realloc(void *p, size_t n);
void free(void *p);
void abort(void) __attribute__((noreturn));

#endif
