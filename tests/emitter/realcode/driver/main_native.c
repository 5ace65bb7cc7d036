/* The host build of the real-code program, for comparing outputs. */
#include <unistd.h>

#include "realcode.h"

void realcode_output(const char *text, size_t length) {
  while (length) {
    ssize_t written = write(1, text, length);
    if (written <= 0) _exit(3);
    text += written;
    length -= (size_t)written;
  }
}

int main(void) { return realcode_main(); }
