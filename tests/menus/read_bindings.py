"""Reads a bindings file the way its format is written down, independently
of the program's reader, and prints each setting as "section.name=value"
(settings before the first section under "top"). Any line outside the
format is an error: it is printed and the exit status is 1."""
import re
import sys

CONTROLS = {"a", "b", "x", "y", "start", "dpad_up", "dpad_down", "dpad_left", "dpad_right",
            "ltrigger", "rtrigger", "stick_up", "stick_down", "stick_left", "stick_right"}
TOP = {"version", "deadzone", "trigger_ramp", "wheel_device", "pedals_device", "handbrake_device"}
SECTIONS = {"keyboard", "gamepad", "joystick"}
VALUE = re.compile(r"^(|key:.+|button:.+|axis:.+[+-]|jaxis:(wheel|pedals|handbrake):\d+[+-]?|"
                   r"jbutton:(wheel|pedals|handbrake):\d+)$")


def main(path):
    with open(path, "rb") as handle:
        text = handle.read().decode("utf-8")
    if "\r" in text:
        print("carriage return in the file")
        return 1
    section = "top"
    failed = False
    for number, line in enumerate(text.split("\n"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        match = re.fullmatch(r"\[(\w+)\]", line)
        if match:
            section = match.group(1)
            if section not in SECTIONS:
                print(f"{number}: unknown section {section}")
                failed = True
            continue
        name, eq, value = line.partition("=")
        name, value = name.strip(), value.strip()
        if not eq:
            print(f"{number}: not a setting")
            failed = True
            continue
        if section == "top":
            ok = name in TOP
        else:
            ok = name.removesuffix(".2") in CONTROLS and VALUE.match(value) is not None
        if not ok:
            print(f"{number}: bad line {line}")
            failed = True
            continue
        print(f"{section}.{name}={value}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
