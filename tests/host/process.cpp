#include "process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace korvo::test {
namespace {

std::string slurp(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// Waits for `pid` until `limit`; past it, kills its process group. The
// status as waitpid gives it, and whether the limit ended the program.
std::pair<int, bool> wait_within(pid_t pid, std::chrono::seconds limit) {
    using namespace std::chrono_literals;
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            return {status, true};
        }
        std::this_thread::sleep_for(10ms);
    }
    return {status, false};
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::string& folder, std::chrono::seconds limit) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ProcessResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        // Its own group, so that a hung program goes with all it started;
        // and it dies with the thread that waits for it.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : env) {
            if (value == "\x01unset") {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    setpgid(pid, pid);  // as the child does, so a kill before it ran still finds the group
    const auto [status, killed] = wait_within(pid, limit);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(out);
    result.err = slurp(err);
    if (killed) result.err += "\n[killed: still running after " + std::to_string(limit.count()) + " s]\n";
    std::fclose(out);
    std::fclose(err);
    return result;
}

}  // namespace korvo::test
