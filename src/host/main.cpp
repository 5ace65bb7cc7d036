/*
 * Hands the command line to host_main and returns its result as the exit status.
 */
#include "host/host_main.h"

int main(int argc, char** argv) { return korvo::host::host_main(argc, argv); }
