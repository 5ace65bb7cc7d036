/*
 * Grabs the window again and again inside eventually, keeping the last picture between tries to
 * compare the next with it.
 */
#include "steady_grab.h"

#include <thread>
#include <utility>

#include "sample_window.h"

namespace vantrel::frontend::test {

using namespace std::chrono_literals;

bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted,
                 std::chrono::seconds limit) {
  Picture previous;
  return eventually(
      [&] {
        Picture now;
        if (!x.grab(window, now)) return false;
        // The first grab meets an empty previous, so a window's picture needs at least two grabs;
        // wanted is asked only about a repeated one.
        const bool steady = now == previous && wanted(now);
        previous = std::move(now);
        if (steady) out = previous;
        std::this_thread::sleep_for(100ms);
        return steady;
      },
      limit);
}

}  // namespace vantrel::frontend::test
