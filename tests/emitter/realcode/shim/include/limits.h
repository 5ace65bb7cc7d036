/* The compiler's own limits, without a C library's beneath them. */
#ifndef REALCODE_SHIM_LIMITS_H
#define REALCODE_SHIM_LIMITS_H
#define _LIBC_LIMITS_H_ 1
#include_next <limits.h>
#endif
