// The long differential run against qemu-sh4: many seeds, in parallel
// processes. Usage: sh4_qemu_diff QEMU [--sequences N] [--first-seed S]
// [--batch B] [--jobs J] [--reports R]

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "qemu_diff/differential.h"

using korvo::sh4::qemu_diff::run_batch;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s QEMU [--sequences N] [--first-seed S] [--batch B] [--jobs J]\n", argv[0]);
        return 2;
    }
    const std::string qemu = argv[1];
    long long sequences = 1000000;
    unsigned long long first_seed = 1;
    int batch = 500;
    int jobs = 8;
    int reports = 5;
    // Options come in pairs of name and value, so a last option without a value is skipped, and an
    // unknown name is skipped together with its value.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--sequences") sequences = std::atoll(value);
        else if (option == "--first-seed") first_seed = std::strtoull(value, nullptr, 0);
        else if (option == "--batch") batch = std::atoi(value);
        else if (option == "--jobs") jobs = std::atoi(value);
        else if (option == "--reports") reports = std::atoi(value);
    }
    // Rounds up to whole batches: 1,001 sequences in batches of 500 make 3 batches and so 1,500
    // sequences, the total the last line prints.
    const long long batches = (sequences + batch - 1) / batch;
    const std::string dir = "/tmp";
    for (int job = 0; job < jobs; ++job) {
        // The parent goes straight on to the next fork; the rest of the body runs in the child,
        // which leaves through _exit.
        if (::fork() != 0) continue;
        long long run = 0;
        long long mismatched = 0;
        long long failed_runs = 0;
        int shown = 0;
        // Job 3 of 8 takes batches 3, 11, 19 and so on. The seed depends on the batch number
        // alone, so the number of jobs does not change which programs run.
        for (long long b = job; b < batches; b += jobs) {
            const auto result = run_batch(qemu, first_seed + static_cast<unsigned long long>(b), batch,
                                          dir + "/korvo_sh4_diff_" + std::to_string(::getpid()), reports);
            run += result.sequences;
            mismatched += result.mismatched;
            failed_runs += result.failed_runs;
            for (const std::string& report : result.reports) {
                if (shown++ < reports) std::fprintf(stderr, "%s\n", report.c_str());
            }
        }
        std::printf("job %d: %lld sequences, %lld mismatched, %lld failed runs\n", job, run, mismatched,
                    failed_runs);
        // _exit does not flush stdio, so without this the job line would be lost when stdout is a
        // pipe.
        std::fflush(stdout);
        ::_exit(mismatched == 0 && failed_runs == 0 ? 0 : 1);
    }
    int failures = 0;
    for (int job = 0; job < jobs; ++job) {
        int status = 0;
        ::wait(&status);
        // A child killed by a signal counts as a failure too.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    std::printf("%lld sequences in %lld batches from seed %llu: %s\n", batches * batch, batches, first_seed,
                failures == 0 ? "all agree" : "MISMATCHES OR FAILED RUNS (see the job lines)");
    return failures == 0 ? 0 : 1;
}
