#include "frontend/executable_dir.h"

#include <system_error>

namespace vantrel::frontend {

std::filesystem::path executable_dir(const std::string& argv0) {
  namespace fs = std::filesystem;
  std::error_code ec;
#ifdef __linux__
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !self.empty()) return self.parent_path();
#endif
  const fs::path full = fs::absolute(argv0, ec);
  if (!ec && !argv0.empty()) return full.parent_path();
  const fs::path here = fs::current_path(ec);
  return ec ? fs::path(".") : here;
}

}  // namespace vantrel::frontend
