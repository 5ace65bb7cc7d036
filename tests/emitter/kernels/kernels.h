/* The kernel mix, shared by its guest and host builds. */
#pragma once

#include <stdint.h>

/* Runs every kernel `scale` times and returns their checksum. */
uint32_t kernel_mix_main(uint32_t scale);
