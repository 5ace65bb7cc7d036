#!/usr/bin/python3
"""Checks launcher pages as the menu builds them with a strict XML parser:
each file must parse, hold the elements of the page's contract in their
order with their ids, classes and act values (attributes in the order id,
class, act), and have no text between elements.

Usage: check_launcher_page.py [--texts FILE] FILE...
Prints "NAME: ok" or "NAME: <problems>" per file, in order; with --texts
also "NAME texts: title | subtitle | disc line | version" for that file,
entities decoded.
"""
import os
import sys
import xml.etree.ElementTree as ET

ITEMS = [("l-start", None), ("l-controls", "panel:controls"), ("l-settings", "panel:general"),
         ("l-mods", "panel:mods"), ("l-quit", "exit")]


def attributes(element):
    return list(element.attrib.items())


def check(page):
    problems = []

    def expect(condition, text):
        if not condition:
            problems.append(text)

    for element in page.iter():
        if element is not page and element.tail is not None:
            problems.append(f"text after <{element.tag} id={element.get('id')}>")
        if len(element) and element.text is not None:
            problems.append(f"text before the children of <{element.tag} id={element.get('id')}>")

    ids = [child.get("id") for child in page]
    expect(ids[:1] == ["backdrop"], f"the page begins with {ids[:1]}")
    rest = ids[1:]
    has_art = rest[:1] == ["art"]
    if has_art:
        rest = rest[1:]
    has_change = "l-change" in rest
    want = ["launcher"] + (["l-change"] if has_change else []) + ["version", "l-hints"]
    expect(rest == want, f"top-level ids {ids}")
    if problems:
        return problems
    by_id = {child.get("id"): child for child in page}

    bands = list(by_id["backdrop"])
    expect([attributes(b) for b in bands] == [[("class", f"band b{i}")] for i in range(8)], "the eight bands")
    expect(all(len(b) == 0 and b.text is None for b in bands), "empty bands")
    if has_art:
        image = by_id["art"]
        expect(image.tag == "img" and attributes(image) == [("id", "art"), ("src", "art.png")], "the art")
        expect(len(image) == 0 and image.text is None, "an empty art element")

    launcher = by_id["launcher"]
    expect([c.get("id") for c in launcher] == ["l-title", "l-sub", "lmenu", "l-disc"], "the launcher block")
    items = list(launcher.find("div[@id='lmenu']"))
    start_act = None
    expect(len(items) == len(ITEMS), "five menu items")
    for item, (item_id, act) in zip(items, ITEMS):
        names = [name for name, _ in attributes(item)]
        expect(names == ["id", "class", "act"], f"{item_id}: attribute order {names}")
        expect(item.get("id") == item_id and item.get("class") == "litem focusable", f"{item_id}: id and class")
        if act is None:
            start_act = item.get("act")
            wanted = {"start": "Start Game", "load": "Load Game"}.get(start_act)
            expect(wanted is not None and item.text == wanted, f"l-start: {start_act} {item.text}")
        else:
            expect(item.get("act") == act, f"{item_id}: act {item.get('act')}")
    disc = launcher.find("div[@id='l-disc']")
    expect([n for n, _ in attributes(disc)] == ["id", "class"], "l-disc writes its class attribute")
    expect(disc.get("class") in ("", "ok", "bad"), f"l-disc class {disc.get('class')}")
    expect(has_change == (start_act == "start"), "Change disc exactly when the game can start")
    if has_change:
        item = by_id["l-change"]
        expect(attributes(item) == [("id", "l-change"), ("class", "focusable"), ("act", "load")], "l-change")
        expect(item.text == "Change disc\u2026", f"l-change text {item.text}")
    hints = list(by_id["l-hints"])
    expect([(h.tag, attributes(h)) for h in hints] == [("span", [("class", "glyph")]), ("span", [("class", "hint-text")])],
           "the hint spans")
    if len(hints) == 2:
        expect(hints[0].text in ("\u242e", "\u21a7") and hints[1].text == "Select", "the hint texts")
    return problems


def parse(path):
    with open(path, encoding="utf-8") as source:
        return ET.fromstring("<page>" + source.read() + "</page>")


def main(arguments):
    texts_for = None
    if arguments[:1] == ["--texts"] and len(arguments) > 1:
        texts_for, arguments = arguments[1], arguments[2:]
    failed = False
    for path in arguments:
        name = os.path.splitext(os.path.basename(path))[0]
        try:
            problems = check(parse(path))
        except ET.ParseError as error:
            problems = [f"not XML: {error}"]
        print(f"{name}: " + ("; ".join(problems) if problems else "ok"))
        failed = failed or bool(problems)
    if texts_for is not None:
        found = {e.get("id"): "".join(e.itertext()) for e in parse(texts_for).iter()}
        name = os.path.splitext(os.path.basename(texts_for))[0]
        print(f"{name} texts: " + " | ".join(found.get(i, "") for i in ("l-title", "l-sub", "l-disc", "version")))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
