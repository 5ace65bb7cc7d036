#!/usr/bin/python3
"""Reads the settings panel's and the modal's RML with Python's own XML parser.

Each file is one builder's output ("panel-*", "modal-*", or "help-*" for
rows' help texts in divs). It must parse as XML once wrapped in a
root, hold no whitespace between elements, give every id once, write the
attributes id, class, act in that order (the slider bar: class, id), and,
for a panel, have the structure the sheets select on. Prints one line per
problem; silent and status 0 when every file is right.

Usage: check_panel_rml.py FILE...
"""

import sys
import xml.etree.ElementTree as ET

ORDER = ["id", "class", "act"]


def check_attributes(node, problems, name):
    keys = [k for k in node.attrib if k != "style"]
    if "slider" in node.attrib.get("class", "").split():
        want = ["class", "id"]
    else:
        want = [k for k in ORDER if k in keys]
    if keys != want:
        problems.append(f"{name}: <{node.tag} {node.attrib}> attributes in the order {keys}, not {want}")
    classes = node.attrib.get("class")
    if classes is not None and classes != " ".join(classes.split()):
        problems.append(f"{name}: class list {classes!r} is not single-space separated")
    if "focusable" in (classes or "").split() and node.get("act") is None:
        problems.append(f"{name}: focusable #{node.get('id')} has no act")


def children_ids(node):
    return [c.get("id") for c in node]


def check_panel(root, problems, name):
    top = children_ids(root)
    if top[:2] != ["shade", "panel"]:
        problems.append(f"{name}: the page starts with {top}, not shade and panel")
        return
    panel = root[1]
    if children_ids(panel) != ["ptabs", "pbody", "pfoot"]:
        problems.append(f"{name}: the panel holds {children_ids(panel)}")
        return
    tabs = [c.get("id") for c in panel[0]]
    want = ["tab-general", "tab-controls", "tab-graphics", "tab-sound", "tab-mods", None, "p-quit", "p-close"]
    if tabs != want:
        problems.append(f"{name}: the tab strip holds {tabs}")
    if len([c for c in panel[0] if "active" in c.get("class", "").split()]) != 1:
        problems.append(f"{name}: not exactly one active tab")
    body = panel[1]
    if children_ids(body) != ["prows", "pdesc"]:
        problems.append(f"{name}: the body holds {children_ids(body)}")
    elif children_ids(body[1]) != ["pdesc-title", "pdesc-text", "pdesc-note"]:
        problems.append(f"{name}: the pane holds {children_ids(body[1])}")
    else:
        for row in body[0]:
            kind = row.get("class", "").split()[0]
            if kind == "orow":
                parts = [c.get("class") for c in row]
                if parts != ["oname", "oopts"] or row[0][-1].get("class") != "pend":
                    problems.append(f"{name}: option row #{row.get('id')} holds {parts}")
                for option in row[1]:
                    if not option.get("id", "").startswith(row.get("id") + "-"):
                        problems.append(f"{name}: choice #{option.get('id')} outside its row's ids")
            elif kind == "prow":
                parts = [c.get("class") for c in row]
                if parts[0] != "plabel" or parts[-1] != "pend":
                    problems.append(f"{name}: row #{row.get('id')} holds {parts}")
            else:
                problems.append(f"{name}: a row of class {kind}")
    foot = children_ids(panel[2])
    if foot[0] != "phints" or "pending" not in foot:
        problems.append(f"{name}: the footer holds {foot}")
    if len(panel[2][0]) != 7:
        problems.append(f"{name}: {len(panel[2][0])} hint spans")


def check_modal(root, problems, name):
    if children_ids(root) != ["mshade", "modal"]:
        problems.append(f"{name}: the modal's page holds {children_ids(root)}")
        return
    parts = [c.get("class") for c in root[1]]
    if parts not in (["mtitle", "mtext", "mbuttons"], ["mtitle", "mtext", "hashes", "mbuttons"]):
        problems.append(f"{name}: the modal holds {parts}")


def main(files):
    problems = []
    for path in files:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        name = path.rsplit("/", 1)[-1]
        if "> <" in text or ">\n" in text:
            problems.append(f"{name}: whitespace between elements")
        try:
            root = ET.fromstring("<page>" + text + "</page>")
        except ET.ParseError as error:
            problems.append(f"{name}: {error}")
            continue
        ids = [n.get("id") for n in root.iter() if n.get("id") is not None]
        for repeated in sorted({i for i in ids if ids.count(i) > 1}):
            problems.append(f"{name}: id {repeated} given twice")
        for node in root.iter():
            if node is not root:
                check_attributes(node, problems, name)
        if name.startswith("modal"):
            check_modal(root, problems, name)
        elif name.startswith("panel"):
            check_panel(root, problems, name)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
