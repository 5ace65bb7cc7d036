// Differential libFuzzer target: our inflater against the system zlib on the
// same raw deflate data. Both must accept or both refuse, and accepted
// streams must give the same bytes. The first input byte picks an output
// limit, so the limit's refusals are exercised too.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/png/zlib_stream.h"

namespace {

constexpr size_t kMaxOutput = 1 << 20;

// zlib's answer for raw deflate data: true with its output when the final
// block ends within the data and the output stays within max_output; its
// message otherwise.
bool system_inflate(const uint8_t* data, size_t size, size_t max_output, std::vector<uint8_t>& out,
                    std::string& message) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) std::abort();
  out.assign(max_output + 1, 0);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  int result = inflate(&z, Z_FINISH);
  size_t produced = out.size() - z.avail_out;
  message = z.msg ? z.msg : "";
  inflateEnd(&z);
  out.resize(produced);
  return result == Z_STREAM_END && produced <= max_output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t limit = data[0] < 200 ? 0 : static_cast<size_t>(data[0] - 199) * 64;  // mostly no limit
  const uint8_t* stream = data + 1;
  size_t stream_size = size - 1;

  std::vector<uint8_t> ours;
  std::string error;
  bool ours_ok = korvo::png::inflate(stream, stream_size, ours, limit, &error);
  if (!ours_ok && error.empty()) std::abort();
  if (ours_ok && limit > 0 && ours.size() > limit) std::abort();

  std::vector<uint8_t> theirs;
  std::string message;
  bool theirs_ok = system_inflate(stream, stream_size, limit > 0 ? limit : kMaxOutput, theirs, message);
  // zlib refuses Huffman codes that leave bit patterns unused; deflate
  // allows them, and so do we.
  if (ours_ok && !theirs_ok &&
      (message == "invalid code lengths set" || message == "invalid literal/lengths set" ||
       message == "invalid distances set"))
    return 0;
  if (!ours_ok && limit == 0 && ours.size() > kMaxOutput) return 0;  // zlib was cut short there
  if (ours_ok && limit == 0 && ours.size() > kMaxOutput) return 0;
  if (ours_ok != theirs_ok) std::abort();
  if (ours_ok && ours != theirs) std::abort();
  return 0;
}
