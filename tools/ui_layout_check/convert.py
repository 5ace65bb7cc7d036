"""A document as layout_dump wrote it (its tree, sheets and scroll offsets)
turned into an XHTML page for Chromium.

XHTML, not HTML: the XML parser keeps the tree as it is (HTML's would close
a <p> at a <div>). The page has no user-agent style (`all: unset` on body and
its descendants, ahead of the page's sheets), so display comes from the
sheets as in the layer, whose initial display is inline; borders are solid
and of width 0 as in the layer. Min sizes stay `auto`: the layer gives flex
items their automatic minimum as Chromium does. The body is the
layer's root box, so it is a block formatting context of the viewport's
size. Every element carries its layout_dump key in data-k; the page's
script reports the border box of each after the fonts have loaded.
"""

import json
import os
from xml.sax.saxutils import escape, quoteattr

from rcss_to_css import convert_sheet, custom_tag, declarations_to_css

FONTS = (("Inter", 400, "Inter-Regular.ttf"), ("Inter", 600, "Inter-SemiBold.ttf"),
         ("Inter", 700, "Inter-Bold.ttf"), ("promptfont", 400, "promptfont.ttf"))

RESET = """
html { margin: 0; padding: 0; width: 100%; height: 100%; overflow: hidden; }
body, body * { all: unset; border-style: solid; border-width: 0; }
body { display: flow-root; }
::-webkit-scrollbar { width: 0; height: 0; }
"""

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure.js"), encoding="utf-8") as _script:
    MEASURE_SCRIPT = _script.read()


def font_faces(font_dir):
    rules = []
    for family, weight, file in FONTS:
        url = "file://" + os.path.abspath(os.path.join(font_dir, file))
        rules.append(f'@font-face {{ font-family: {family}; font-weight: {weight}; src: url("{url}"); }}')
    return "\n".join(rules)


def cdata(text):
    return "<![CDATA[" + text.replace("]]>", "]]]]><![CDATA[>") + "]]>"


def element_markup(node, ratio, out):
    if "text" in node:
        out.append(escape(node["text"]))
        return
    tag = "body" if node["key"] == "body" else custom_tag(node["tag"])
    attributes = [f" data-k={quoteattr(node['key'])}"]
    for name, value in node["attributes"]:
        if name.startswith("data-") or ":" in name:
            continue
        if name == "style":
            value = declarations_to_css(value, ratio)
        elif name == "src":
            value = "file://" + os.path.abspath(value)
        attributes.append(f" {name}={quoteattr(value)}")
    out.append(f"<{tag}{''.join(attributes)}>")
    for child in node["children"]:
        element_markup(child, ratio, out)
    out.append(f"</{tag}>")


def to_xhtml(document, font_dir, case_name):
    ratio = document["ratio"]
    sheets = "\n".join(f"<style>{cdata(convert_sheet(text, ratio))}</style>" for text in document["sheets"])
    setup = {"case": case_name, "scroll": document["scroll"]}
    body = []
    element_markup(document["body"], ratio, body)
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<html xmlns="http://www.w3.org/1999/xhtml"><head>\n'
            f"<style>{cdata(font_faces(font_dir) + RESET)}</style>\n{sheets}\n"
            f"<script>{cdata('const CASE = ' + json.dumps(setup) + ';' + MEASURE_SCRIPT)}</script>\n"
            f"</head>{''.join(body)}</html>\n")
