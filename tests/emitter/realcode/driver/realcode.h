/* The real-code program: compresses, decompresses and hashes a fixed input
 * with third-party libraries and prints what it found. The platform layer
 * (a freestanding SH-4 one or the host's) supplies the output. */
#ifndef REALCODE_REALCODE_H
#define REALCODE_REALCODE_H
#include <stddef.h>

/* Writes text to standard output. */
void realcode_output(const char *text, size_t length);

/* Runs every check; returns 0 when every round trip restored its input. */
int realcode_main(void);

#endif
