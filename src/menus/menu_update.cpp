// The menu's work once per pass of its host's loop.
#include <chrono>
#include <exception>

#include "menus/menu_ui.h"

namespace vantrel::frontend {

namespace {

constexpr uint64_t kRepeatMs = 95;

}  // namespace

void MenuUi::update() {
  if (verifying && verify_task.valid() && verify_task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    try {
      disc_check = verify_task.get();
    } catch (const std::exception& error) {
      // The check itself never throws; the task's own machinery still may.
      disc_check = DiscCheck{};
      disc_check.status = 5;
      disc_check.message = error.what();
    }
    verifying = false;
    dirty = true;
  }
  const uint64_t now = ticks();
  if (held_key != ui::KeyId::unknown && now >= repeat_at) {
    repeat_at = now + kRepeatMs;
    tap_key(held_key);
  }
  if (!message.empty() && now >= message_until) {
    message.clear();
    dirty = true;
  }
  if (capturing && edit_device == 2) poll_joystick_capture();
  if (dirty) render();
}

}  // namespace vantrel::frontend
