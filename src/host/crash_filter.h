#pragma once
// The last word of a crashing process: one line on standard error saying
// what happened and where, and a dump file for the developers. Installed
// first thing in main; reports only the first crash of the process.

#include <cstdint>
#include <string>

namespace korvo::host {

// `dump_folder` (may be empty: the working folder) ends in a separator.
void install_crash_filter(const std::string& dump_folder);
// Every thread that runs guest or host code calls this once, so that a
// stack overflow can still be reported (POSIX: the handler's own stack).
void prepare_thread_for_crash_reports();
// A write to an address nothing maps; reported like any crash.
[[noreturn]] void raise_test_fault();

// "crash-%llu.dmp" after the folder.
std::string crash_dump_name(const std::string& dump_folder, uint64_t seconds);

}  // namespace korvo::host
