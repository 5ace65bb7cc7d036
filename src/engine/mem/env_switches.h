#pragma once
// Environment switches of the memory map.

namespace korvo::mem {

// An on/off switch's value: on when the variable exists and its first
// character is neither NUL nor '0'. `value` is what getenv returned.
bool env_switch_on(const char* value);

// Whether the host registers the G1 interface's register block: yes unless
// KORVO_NO_G1_STUB exists, whatever its value.
bool g1_stub_enabled();

}  // namespace korvo::mem
