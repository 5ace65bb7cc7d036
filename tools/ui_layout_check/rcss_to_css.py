"""RCSS as the layer reads it, turned into CSS Chromium lays out the same way.

dp become px at the context's ratio (px stay context pixels, so Chromium
runs at zoom 1). The layer's own elements are custom elements in the page,
so their type selectors are renamed. The layer's borders are always solid,
so the border shorthands, which would reset CSS's border-style, say so. Rules for select and scrollbar parts
are dropped, except the vertical scrollbar's, whose margin box width
becomes the width of Chromium's scrollbar on the same element.
"""

import re

# The layer's elements that HTML would otherwise draw as form controls, and
# the parts the layer makes for selects and scrollbars.
OWN_TAGS = ("select", "option", "button")
WIDGET_PARTS = ("selectvalue", "selectarrow", "selectbox", "scrollbarvertical", "scrollbarhorizontal",
                "slidertrack", "sliderbar", "sliderarrowdec", "sliderarrowinc")

_DP = re.compile(r"(?<![\w.#-])(-?(?:\d+\.?\d*|\.\d+))dp\b")
_TYPE = re.compile(r"(?<![\w#.:-])(" + "|".join(OWN_TAGS + WIDGET_PARTS) + r")(?![\w-])")
_PART = re.compile(r"(?<![\w#.:-])(" + "|".join(WIDGET_PARTS) + r")(?![\w-])")
_COMMENT = re.compile(r"/\*.*?\*/", re.S)
_RULE = re.compile(r"([^{}]*)\{([^{}]*)\}")
_BORDER = re.compile(r"(?<![\w-])(border(?:-top|-right|-bottom|-left)?\s*:)([^;}]*)")
_BORDER_STYLES = re.compile(r"\b(solid|none|hidden|dotted|dashed|double|groove|ridge|inset|outset)\b")
_LENGTH = re.compile(r"^(-?(?:\d+\.?\d*|\.\d+))(px)?$")


def number(value):
    text = f"{value:.4f}".rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def solid_borders(text):
    return _BORDER.sub(lambda m: m.group(0) if _BORDER_STYLES.search(m.group(2)) else
                       f"{m.group(1)}{m.group(2).rstrip()} solid", text)


def declarations_to_css(text, ratio):
    """Declarations (a sheet's or a style attribute's) with dp as px."""
    return solid_borders(_DP.sub(lambda m: number(float(m.group(1)) * ratio) + "px", text))


def custom_tag(tag):
    return "x-" + tag if tag in OWN_TAGS or tag in WIDGET_PARTS else tag


def declarations(body):
    out = {}
    for item in body.split(";"):
        name, sep, value = item.partition(":")
        if sep:
            out[name.strip().lower()] = value.strip()
    return out


def length_px(value):
    match = _LENGTH.match(value or "0")
    return float(match.group(1)) if match else 0.0


def scrollbar_rule(selector, body):
    """The ::-webkit-scrollbar rule for "X scrollbarvertical", or None."""
    compounds = selector.split()
    if len(compounds) < 2 or compounds[-1] != "scrollbarvertical":
        return None
    owner = " ".join(compounds[:-1])
    if _PART.search(owner):
        return None
    values = declarations(body)
    width = sum(length_px(values.get(name)) for name in ("width", "margin-left", "margin-right"))
    return f"{_TYPE.sub(lambda m: custom_tag(m.group(1)), owner)}::-webkit-scrollbar {{ width: {number(width)}px; }}"


def convert_sheet(text, ratio):
    text = declarations_to_css(_COMMENT.sub("", text), ratio)
    rules = []
    for selectors, body in _RULE.findall(text):
        kept = []
        for selector in (s.strip() for s in selectors.split(",")):
            if not selector:
                continue
            scrollbar = scrollbar_rule(selector, body)
            if scrollbar:
                rules.append(scrollbar)
            elif not _PART.search(selector):
                kept.append(_TYPE.sub(lambda m: custom_tag(m.group(1)), selector))
        if kept:
            rules.append(f"{', '.join(kept)} {{ {body.strip()} }}")
    return "\n".join(rules)
