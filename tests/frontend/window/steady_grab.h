// Waiting for the window's picture to settle on one that a test wants.
#pragma once

#include <chrono>
#include <functional>

#include "x_client.h"

namespace vantrel::frontend::test {

// A grab that the next one, a fifth of a second later, shows again and that
// `wanted` accepts, within `limit`.
bool steady_grab(XClient& x, unsigned long window, Picture& out, const std::function<bool(const Picture&)>& wanted,
                 std::chrono::seconds limit);

}  // namespace vantrel::frontend::test
