#pragma once
// The host program: one run of the translated guest from a command line.

namespace korvo::host {

// The whole of main; returns the exit code (0, 1, 2 or 3).
int host_main(int argc, char** argv);

}  // namespace korvo::host
