#!/usr/bin/python3
"""Reads the mods tab's RML with Python's own XML parser.

The file is the tab's body. It must parse as XML once wrapped in a root,
hold no whitespace between elements, give every id once and write the
attributes id, class, act in that order. Prints one line per problem
("problem: ..."), then one line per mod row as the parser reads it:

    order|row id|row classes|act|label|badge|switch label|switch classes|up id|up classes|up act|down id|down classes|down act

with the texts unescaped, so the caller compares them with the names.

Usage: mods_check_rml.py FILE
"""

import sys
import xml.etree.ElementTree as ET

ORDER = ["id", "class", "act"]


def check(root, problems):
    ids = set()
    for node in root.iter():
        if node is root:
            continue
        keys = list(node.attrib)
        want = [k for k in ORDER if k in keys]
        if keys != want:
            problems.append(f"<{node.tag}> attributes {keys}, not {want}")
        if "id" in node.attrib:
            if node.get("id") in ids:
                problems.append(f"id {node.get('id')!r} twice")
            ids.add(node.get("id"))
        if len(node) and node.text is not None and not node.text.strip():
            problems.append(f"whitespace before the children of <{node.tag}>")
        if node.tail is not None and not node.tail.strip():
            problems.append(f"whitespace after <{node.tag}>")


def text_of(node):
    return "".join(node.itertext())


def describe_row(row, problems):
    parts = [c.get("class") for c in row]
    if parts != ["mod-order", None, "mini", "mini"] and [p.split()[0] if p else p for p in parts] != [
        "mod-order", "prow", "mini", "mini"]:
        problems.append(f"a mod row holds {parts}")
        return None
    order, switch_row, up, down = row
    label, value = switch_row
    badge = label.find("span")
    label_text = label.text or ""
    switch_label, switch = value
    if [c.get("class") for c in switch] != ["knob"]:
        problems.append(f"switch of {switch_row.get('id')} holds {[c.get('class') for c in switch]}")
    return "|".join([
        order.text or "", switch_row.get("id"), switch_row.get("class"), switch_row.get("act"), label_text,
        badge.text if badge is not None else "", switch_label.text or "", switch.get("class"),
        up.get("id"), up.get("class"), up.get("act"), up.text or "",
        down.get("id"), down.get("class"), down.get("act"), down.text or "",
    ])


def main(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    problems = []
    try:
        root = ET.fromstring("<root>" + text + "</root>")
    except ET.ParseError as error:
        print(f"problem: does not parse: {error}")
        return 1
    check(root, problems)
    rows = []
    for node in root:
        if node.get("class") == "mod-row":
            line = describe_row(node, problems)
            if line is not None:
                rows.append(line)
    for problem in problems:
        print("problem: " + problem)
    for row in rows:
        print(row)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
