/* bzip2's internal consistency checks end up here in the host build. */
#include <unistd.h>

void bz_internal_error(int code);
void bz_internal_error(int code) { _exit(128 + (code & 63)); }
