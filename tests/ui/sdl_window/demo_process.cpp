/*
 * Runs a child program with its output on a pipe and lets the caller wait for what it prints. The
 * waits share one path: they look at the lines already held, then have read_some pull more bytes
 * and split them, until they are satisfied, the deadline passes or the output ends. Nothing reads
 * the pipe between waits, so a child that fills it blocks until the next one. Only wait_for moves
 * matched_; counting lines consumes none.
 */
#include "demo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace vantrel::ui::window_demo::test {

namespace {

// Inherited entries whose name is in `added` are left out, so each added name appears once: with
// DISPLAY added, "DISPLAY=:0" is cut at '=' and dropped.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& added) {
  std::vector<std::string> out;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    if (!added.contains(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  for (const auto& [name, value] : added) out.push_back(name + "=" + value);
  return out;
}

// The pointers borrow the strings' storage, so `strings` must outlive them unchanged. The closing
// null ends the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

DemoProcess::DemoProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         std::filesystem::path error_file)
    : error_file_(std::move(error_file)) {
  int pipe_fds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the dup2 copy on standard
  // output does not inherit the flag. On failure pid_ and out_fd_ stay -1, which the other methods
  // test for.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = environment_with(env);
  std::vector<char*> arg_pointers = pointers(args), env_pointers = pointers(environment);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write end, read would never report the end of output after the
  // child exits.
  close(pipe_fds[1]);
  if (result != 0) {
    close(pipe_fds[0]);
    return;
  }
  pid_ = pid;
  out_fd_ = pipe_fds[0];
}

DemoProcess::~DemoProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

bool DemoProcess::read_some(std::chrono::steady_clock::time_point deadline) {
  if (ended_) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  pollfd entry{out_fd_, POLLIN, 0};
  // Clamped at zero because a negative timeout makes poll wait without limit. A timeout returns
  // true like new data does, so callers check the deadline themselves.
  const int ready = poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
  if (ready <= 0) return true;
  char buffer[4096];
  const ssize_t count = read(out_fd_, buffer, sizeof buffer);
  if (count <= 0) {
    ended_ = true;
    return false;
  }
  partial_.append(buffer, static_cast<size_t>(count));
  // One read may bring several lines or part of one: "a\nb" stores "a" and keeps "b" in partial_
  // until its newline comes.
  for (size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n')) {
    lines_.push_back(partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

bool DemoProcess::wait_for(const std::function<bool(const std::string&)>& wanted, std::chrono::seconds limit) {
  if (out_fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // `at` is local, so a failed wait leaves matched_ alone and a later wait sees the same lines
  // again.
  for (size_t at = matched_;;) {
    for (; at < lines_.size(); ++at) {
      if (wanted(lines_[at])) {
        matched_ = at + 1;
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline || !read_some(deadline)) return false;
  }
}

bool DemoProcess::wait_for_line(const std::string& line, std::chrono::seconds limit) {
  return wait_for([&](const std::string& candidate) { return candidate == line; }, limit);
}

bool DemoProcess::wait_for_count(size_t count, std::chrono::seconds limit) {
  if (out_fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (lines_.size() < count) {
    if (std::chrono::steady_clock::now() >= deadline || !read_some(deadline)) return false;
  }
  return true;
}

int DemoProcess::wait_exit(std::chrono::seconds limit) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Draining first lets a child blocked on a full pipe finish. The end of output does not yet mean
  // exit, hence the polling below.
  while (read_some(deadline) && std::chrono::steady_clock::now() < deadline) {
  }
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Once reaped, the pid may be reused; -1 keeps the destructor from signalling it.
      pid_ = -1;
      return exit_code(status);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return -1;
}

std::string DemoProcess::text() const {
  std::string out;
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}

std::string DemoProcess::error_output() const {
  std::ifstream in(error_file_);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace vantrel::ui::window_demo::test
