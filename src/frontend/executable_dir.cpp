#include "frontend/executable_dir.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::frontend {

std::filesystem::path executable_dir(const std::string& argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
#ifdef _WIN32
  // A full buffer means a truncated name: fall back to the first argument.
  wchar_t module[260];
  const DWORD length = GetModuleFileNameW(nullptr, module, 260);
  if (length >= 1 && length <= 259) return fs::path(std::wstring(module, length)).parent_path();
#elif defined(__linux__)
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
#endif
  // On Windows the narrow name goes through the ANSI code page here.
  const fs::path full = fs::absolute(argv0, ec);
  if (!ec && !argv0.empty()) return full.parent_path();
  const fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

}  // namespace vantrel::frontend
