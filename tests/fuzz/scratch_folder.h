// A folder of one fuzzing process's own for the files its inputs become:
// made at first use, emptied after each input, removed when the process
// ends normally. A process that crashed cannot remove its folder; the next
// one of the same name removes the folders of processes no longer running.
// In memory where the host has /dev/shm, as inputs are written and read
// thousands of times a second.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvo::fuzz {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view name) {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        const std::string prefix = "korvo-" + std::string(name) + "-";
        remove_abandoned(base, prefix);
        std::string pattern = (base / (prefix + std::to_string(getpid()) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Removes what the last input made; the folder itself stays.
    void clear() const {
        std::error_code ec;
        std::vector<std::filesystem::path> made;
        for (std::filesystem::directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
            made.push_back(it->path());
        }
        for (const std::filesystem::path& p : made) std::filesystem::remove_all(p, ec);
    }

private:
    // Folders "<prefix><pid>-<random>" whose process has ended.
    static void remove_abandoned(const std::filesystem::path& base, const std::string& prefix) {
        std::error_code ec;
        std::vector<std::filesystem::path> abandoned;
        for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) abandoned.push_back(it->path());
        }
        for (const std::filesystem::path& p : abandoned) std::filesystem::remove_all(p, ec);
    }

    std::filesystem::path path_;
};

}  // namespace korvo::fuzz
