#!/usr/bin/python3
"""The sheet conversion, case by case: a wrong rename or a lost border
would make Chromium lay out another page than the layer."""

import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rcss_to_css import convert_sheet, declarations_to_css  # noqa: E402

# (ratio, RCSS, CSS)
SHEETS = [
    (1, "a { top: -17dp; width: 12.5dp; }", "a { top: -17px; width: 12.5px; }"),
    (1.5, "a { margin: 3dp 0 .5dp 1px; }", "a { margin: 4.5px 0 0.75px 1px; }"),
    (1, "#w12dp { left: 0; }", "#w12dp { left: 0; }"),
    (1, ".box { border: 2px #fff; }", ".box { border: 2px #fff solid; }"),
    (1, ".a { border-left: 3dp transparent; }", ".a { border-left: 3px transparent solid; }"),
    (1, ".a { border-width: 1px; border-color: #fff; }", ".a { border-width: 1px; border-color: #fff; }"),
    (1, "button:hover, .button, #select, select option { x: y }", "x-button:hover, .button, #select, x-select x-option { x: y }"),
    (1, "select selectvalue { display: block; }", ""),
    (1, "#list scrollbarvertical { width: 10dp; margin-left: 4dp; }", "#list::-webkit-scrollbar { width: 14px; }"),
    (1, "#list scrollbarvertical sliderbar { min-height: 24dp; }", ""),
    (1, "/* a { top: 1dp; } */ b { top: 2dp; }", "b { top: 2px; }"),
]

# (ratio, style attribute, CSS)
ATTRIBUTES = [
    (2, "left: 40px; top: 10dp;", "left: 40px; top: 20px;"),
    (1, "border: 1dp #000", "border: 1px #000 solid"),
]


class SheetConversion(unittest.TestCase):
    def test_sheets(self):
        for ratio, rcss, css in SHEETS:
            with self.subTest(rcss=rcss):
                self.assertEqual(convert_sheet(rcss, ratio).strip(), css)

    def test_style_attributes(self):
        for ratio, style, css in ATTRIBUTES:
            with self.subTest(style=style):
                self.assertEqual(declarations_to_css(style, ratio), css)


if __name__ == "__main__":
    unittest.main()
