// The HUD editor's page: every declaration of its style sheet, read back as
// computed values on the elements the editor writes into the page, in both
// modes, under hover, and at two pixel ratios.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/hud_editor_page.h"
#include "pages_harness.h"
#include "ui/context.h"
#include "ui/dom/document.h"
#include "ui/dom/element.h"
#include "ui/dom/select.h"

namespace vantrel::ui::pages_test {
namespace {

// What the editor writes: one outline per anchor with its tag, a piece, the
// highlight box; the legend; list rows with each swatch kind and a select.
constexpr std::string_view outlines =
    R"(<div id="hud-0" class="box hud left" data-box="0" style="left: 10px; top: 20px; width: 30px; height: 40px;"><span class="tag">L</span></div>)"
    R"(<div id="hud-1" class="box hud center" data-box="1" style="left: 50px; top: 20px; width: 30px; height: 40px;"><span class="tag">C*</span></div>)"
    R"(<div id="hud-2" class="box hud right" data-box="2" style="left: 90px; top: 20px; width: 30px; height: 40px;"><span class="tag">R</span></div>)"
    R"(<div id="hud-3" class="box hud stretch" data-box="3" style="left: 0px; top: 0px; width: 640px; height: 8px;"><span class="tag">S</span></div>)"
    R"(<div id="piece-0" class="box piece" data-box="4" style="left: 5px; top: 5px; width: 100px; height: 100px;"></div>)"
    R"(<div id="hlbox" class="box hlbox"></div>)";

// The table of outline mode looks up the spans l, c, r, s and g inside #legend, so each class has
// to occur here.
constexpr std::string_view legend =
    R"(<span class="l">L</span> left, <span class="c">C</span> centre, <span class="r">R</span> right, )"
    R"(<span class="s">S</span> stretched, * overridden, <span class="g">grey</span>: 2D piece not in the HUD. )"
    "HUD layout: Expanded (edges).";

// Rows 0 to 4 carry the swatch classes in the order in which the list table reads their colours.
// Just rows 0 and 4 have a select. The select test counts on their options: sel-0 starts at "auto"
// and has "center" as its third of five, and sel-4 starts at "none", so setting it to "auto" is a
// real change.
constexpr std::string_view list_rows =
    R"(<div class="row" id="row-0" data-li="0"><span class="sw left"></span><span class="lbl">HUD #0  10,20  30 x 40</span>)"
    R"(<select id="sel-0" data-li="0"><option value="auto" selected>Automatic (L)</option><option value="left">Left</option>)"
    R"(<option value="center">Centre</option><option value="right">Right</option><option value="stretch">Stretched</option></select></div>)"
    R"(<div class="row" id="row-1" data-li="1"><span class="sw center"></span><span class="lbl">HUD #1</span></div>)"
    R"(<div class="row" id="row-2" data-li="2"><span class="sw right"></span><span class="lbl">HUD #2</span></div>)"
    R"(<div class="row" id="row-3" data-li="3"><span class="sw stretch"></span><span class="lbl">HUD #3</span></div>)"
    R"(<div class="row" id="row-4" data-li="4"><span class="sw none"></span><span class="lbl">2D #4</span>)"
    R"(<select id="sel-4" data-li="4"><option value="none" selected>Not in HUD</option><option value="auto">Add: automatic</option></select></div>)";

// One declaration as it must compute: the element (a selector from the
// document, "body" for the document itself), the property, the value at
// ratio 1 and, for dp lengths, the value at ratio 1.5 ("" where equal).
struct Expected {
  // Resolved by find(), which yields a single element. Where a selector fits several, as "#list
  // select selectvalue" does, one of them is checked.
  const char* element;
  const char* property;
  // Compared as a string with what describe() prints, so it has to be spelled that way: four sides
  // written out, zero as "0px", a bold weight as "700", colours in lower-case hex.
  const char* at_1;
  // For a dp length this is one and a half times at_1, as -17px becomes -25.5px. Left empty, the
  // row states that the value must not scale, which is how px lengths such as the 2px outline
  // border are held to their size. It must be a string, not null, since check() reads its first
  // character.
  const char* at_1_5;
};

// Outline mode (no "listmode" on #panel).
constexpr Expected outline_mode[] = {
    {"body", "width", "100%", ""},
    {"body", "height", "100%", ""},
    {"body", "margin", "0px 0px 0px 0px", ""},
    {"body", "padding", "0px 0px 0px 0px", ""},
    {"body", "font-family", "Inter", ""},
    {"body", "font-size", "15px", "22.5px"},
    {"body", "color", "#e8ecf4", ""},

    {"#boxes", "position", "absolute", ""},
    {"#boxes", "left", "0px", ""},
    {"#boxes", "top", "0px", ""},
    {"#boxes", "width", "100%", ""},
    {"#boxes", "height", "100%", ""},

    {"#hud-0", "position", "absolute", ""},
    {"#hud-0", "border-width", "2px 2px 2px 2px", ""},
    {"#hud-0", "border-color", "#4aa3ff #4aa3ff #4aa3ff #4aa3ff", ""},
    {"#hud-0", "background-color", "#4aa3ff22", ""},
    {"#hud-1", "border-color", "#48d17a #48d17a #48d17a #48d17a", ""},
    {"#hud-1", "background-color", "#48d17a22", ""},
    {"#hud-2", "border-color", "#ff6b6b #ff6b6b #ff6b6b #ff6b6b", ""},
    {"#hud-2", "background-color", "#ff6b6b22", ""},
    {"#hud-3", "border-color", "#ffd84a #ffd84a #ffd84a #ffd84a", ""},
    {"#hud-3", "background-color", "#ffd84a22", ""},
    // The inline style of the outline lands as written.
    {"#hud-0", "left", "10px", ""},
    {"#hud-3", "width", "640px", ""},

    // .box.piece is more specific than .box: 1px, not 2px.
    {"#piece-0", "position", "absolute", ""},
    {"#piece-0", "border-width", "1px 1px 1px 1px", ""},
    {"#piece-0", "border-color", "#c8c8c870 #c8c8c870 #c8c8c870 #c8c8c870", ""},

    {"#hud-0 .tag", "position", "absolute", ""},
    {"#hud-0 .tag", "left", "0px", ""},
    {"#hud-0 .tag", "top", "-17px", "-25.5px"},
    {"#hud-0 .tag", "font-size", "12px", "18px"},
    {"#hud-0 .tag", "font-weight", "700", ""},
    {"#hud-0 .tag", "padding", "0px 4px 0px 4px", "0px 6px 0px 6px"},
    {"#hud-0 .tag", "background-color", "#000000b0", ""},
    {"#hud-0 .tag", "pointer-events", "none", ""},
    {"#hud-0 .tag", "color", "#4aa3ff", ""},
    {"#hud-1 .tag", "color", "#48d17a", ""},
    {"#hud-2 .tag", "color", "#ff6b6b", ""},
    {"#hud-3 .tag", "color", "#ffd84a", ""},

    {"#panel", "position", "absolute", ""},
    {"#panel", "width", "420px", "630px"},
    {"#panel", "padding", "10px 14px 10px 14px", "15px 21px 15px 21px"},
    {"#panel", "cursor", "move", ""},
    {"#panel", "background-color", "#0b0f18e8", ""},
    {"#panel", "border-width", "1px 1px 1px 1px", ""},
    {"#panel", "border-color", "#3a4560 #3a4560 #3a4560 #3a4560", ""},

    {"#pausebadge", "display", "block", ""},
    {"#pausebadge", "color", "#ff9f43", ""},
    {"#pausebadge", "font-weight", "700", ""},

    {"#panel h1", "font-size", "18px", "27px"},
    {"#panel h1", "font-weight", "700", ""},
    {"#panel h1", "margin-bottom", "4px", "6px"},
    {"#panel h1", "display", "block", ""},

    {"#counts", "display", "block", ""},
    {"#counts", "margin", "3px 0px 3px 0px", "4.5px 0px 4.5px 0px"},
    {"#counts", "line-height", "19px", "28.5px"},

    {".help-click .key", "color", "#9fb3d9", ""},
    {"#legend .l", "color", "#4aa3ff", ""},
    {"#legend .c", "color", "#48d17a", ""},
    {"#legend .r", "color", "#ff6b6b", ""},
    {"#legend .s", "color", "#ffd84a", ""},
    {"#legend .g", "color", "#c8c8c8", ""},
    {".help-click .s", "color", "#ffd84a", ""},

    {"#status", "color", "#ffd84a", ""},

    {".buttons", "display", "block", ""},
    {".buttons", "margin-top", "8px", "12px"},

    {"#pause", "display", "inline-block", ""},
    {"#pause", "padding", "4px 14px 4px 14px", "6px 21px 6px 21px"},
    {"#pause", "margin-right", "8px", "12px"},
    {"#pause", "border-width", "1px 1px 1px 1px", ""},
    {"#pause", "border-color", "#5a6a90 #5a6a90 #5a6a90 #5a6a90", ""},
    {"#pause", "background-color", "#1a2236", ""},
    {"#pause", "color", "#e8ecf4", ""},

    {"#hlbox", "display", "none", ""},
    {"#hlbox", "pointer-events", "none", ""},
    {"#hlbox", "border-width", "3px 3px 3px 3px", ""},
    {"#hlbox", "border-color", "#ffffff #ffffff #ffffff #ffffff", ""},
    {"#hlbox", "background-color", "#ffffff40", ""},

    {"#list", "display", "none", ""},
    {"#list", "max-height", "300px", "450px"},
    {"#list", "overflow-y", "auto", ""},
    {"#list", "margin-top", "6px", "9px"},
    {"#list", "cursor", "auto", ""},

    {"#centerall", "display", "none", ""},
    {".help-click", "display", "block", ""},
};

// List mode: what "listmode" turns on, and the list's rows (styled once
// they are shown).
constexpr Expected list_mode[] = {
    {"#panel", "width", "470px", "705px"},
    {"#list", "display", "block", ""},
    {".help-click", "display", "none", ""},
    {"#centerall", "display", "inline-block", ""},

    {"#row-0", "display", "flex", ""},
    {"#row-0", "flex-direction", "row", ""},
    {"#row-0", "align-items", "center", ""},
    {"#row-0", "height", "26px", "39px"},
    {"#row-0", "padding", "1px 4px 1px 4px", "1.5px 6px 1.5px 6px"},

    {"#row-0 .lbl", "display", "block", ""},
    {"#row-0 .lbl", "flex", "0 0 280px", "0 0 420px"},
    {"#row-0 .lbl", "width", "280px", "420px"},
    {"#row-0 .lbl", "height", "24px", "36px"},
    {"#row-0 .lbl", "font-size", "13px", "19.5px"},
    {"#row-0 .lbl", "line-height", "24px", "36px"},
    {"#row-0 .lbl", "white-space", "nowrap", ""},

    {"#row-0 .sw", "display", "block", ""},
    {"#row-0 .sw", "flex", "0 0 10px", "0 0 15px"},
    {"#row-0 .sw", "width", "10px", "15px"},
    {"#row-0 .sw", "height", "10px", "15px"},
    {"#row-0 .sw", "margin-right", "6px", "9px"},
    {"#row-0 .sw", "background-color", "#4aa3ff", ""},
    {"#row-1 .sw", "background-color", "#48d17a", ""},
    {"#row-2 .sw", "background-color", "#ff6b6b", ""},
    {"#row-3 .sw", "background-color", "#ffd84a", ""},
    {"#row-4 .sw", "background-color", "#888888", ""},

    {"#sel-0", "display", "block", ""},
    {"#sel-0", "flex", "0 0 140px", "0 0 210px"},
    {"#sel-0", "width", "140px", "210px"},
    {"#sel-0", "height", "22px", "33px"},
    {"#sel-0", "font-size", "13px", "19.5px"},
    {"#sel-0", "background-color", "#1a2236", ""},
    {"#sel-0", "border-width", "1px 1px 1px 1px", ""},
    {"#sel-0", "border-color", "#5a6a90 #5a6a90 #5a6a90 #5a6a90", ""},
    {"#sel-0", "color", "#e8ecf4", ""},
};

// The parts the select and the scroller make for themselves. Until those
// elements build them, stand-ins of the same tags show that the rules parse
// and match.
constexpr Expected generated_parts[] = {
    {"#list select selectvalue", "display", "block", ""},
    {"#list select selectvalue", "padding", "2px 6px 2px 6px", "3px 9px 3px 9px"},
    {"#list select selectvalue", "height", "18px", "27px"},
    {"#list select selectarrow", "width", "16px", "24px"},
    {"#list select selectarrow", "height", "20px", "30px"},
    {"#list select selectarrow", "background-color", "#2c3a5c", ""},
    {"#list select selectbox", "background-color", "#1a2236", ""},
    {"#list select selectbox", "border-width", "1px 1px 1px 1px", ""},
    {"#list select selectbox", "border-color", "#5a6a90 #5a6a90 #5a6a90 #5a6a90", ""},
    {"#list select selectbox", "padding", "2px 0px 2px 0px", "3px 0px 3px 0px"},
    {"#list select selectbox option", "padding", "2px 6px 2px 6px", "3px 9px 3px 9px"},
    {"#list select selectbox option", "display", "block", ""},
    {"#list scrollbarvertical", "width", "10px", "15px"},
    {"#list scrollbarvertical", "margin-left", "4px", "6px"},
    {"#list scrollbarvertical slidertrack", "background-color", "#ffffff12", ""},
    {"#list scrollbarvertical sliderbar", "background-color", "#5a6a90", ""},
    {"#list scrollbarvertical sliderbar", "min-height", "24px", "36px"},
    {"#list scrollbarvertical sliderarrowdec", "width", "0px", ""},
    {"#list scrollbarvertical sliderarrowdec", "height", "0px", ""},
    {"#list scrollbarvertical sliderarrowinc", "width", "0px", ""},
    {"#list scrollbarvertical sliderarrowinc", "height", "0px", ""},
};

// Under the pointer: the hovered element and what must compute on it. A
// hover rule of equal specificity wins by coming later in the sheet
// (.box.hud:hover over .box.hud.left's background).
struct Hovered {
  // The element given to set_hover(). It may differ from the one in `expected`, which is how a row
  // shows that hovering #save leaves #pause alone.
  const char* hovered;
  // Rows for elements inside #list need true, because outline mode has the list at display none.
  bool list_mode;
  // Read at ratio 1, so the value for ratio 1.5 stays empty in this table.
  Expected expected;
};

// Some rows state what hover must leave unchanged: the 1px border of #piece-0, the border colour
// of #hud-0, and the transparent background of #row-1 while the pointer is on its neighbour.
constexpr Hovered hovered[] = {
    {"#piece-0", false, {"#piece-0", "border-color", "#ffffffd0 #ffffffd0 #ffffffd0 #ffffffd0", ""}},
    {"#piece-0", false, {"#piece-0", "background-color", "#ffffff20", ""}},
    {"#piece-0", false, {"#piece-0", "border-width", "1px 1px 1px 1px", ""}},
    {"#hud-0", false, {"#hud-0", "background-color", "#ffffff40", ""}},
    {"#hud-0", false, {"#hud-0", "border-color", "#4aa3ff #4aa3ff #4aa3ff #4aa3ff", ""}},
    // The tag lies inside its outline, so hovering the tag hovers both.
    {"#hud-2 .tag", false, {"#hud-2", "background-color", "#ffffff40", ""}},
    {"#save", false, {"#save", "background-color", "#2c3a5c", ""}},
    {"#save", false, {"#pause", "background-color", "#1a2236", ""}},
    {"#row-0 .lbl", true, {"#row-0", "background-color", "#ffffff18", ""}},
    {"#row-0 .lbl", true, {"#row-1", "background-color", "#00000000", ""}},
    {"#list select selectbox option", true, {"#list select selectbox option", "background-color", "#2c3a5c", ""}},
};

// The select row has to stay ahead of the scrollbar, and the scrollbar's opening tag has to stay
// without attributes: HoverRules cuts the text at "<scrollbarvertical>" to append the row alone.
// If that tag were not found, the cut would take in the whole string.
constexpr std::string_view part_stand_ins =
    R"(<div class="row" id="row-5" data-li="5"><span class="sw left"></span><span class="lbl">HUD #5</span>)"
    R"(<select id="sel-5" data-li="5"><selectvalue>Left</selectvalue><selectarrow></selectarrow>)"
    R"(<selectbox><option value="auto">Automatic (L)</option><option value="left" selected>Left</option></selectbox></select></div>)"
    R"(<scrollbarvertical><slidertrack></slidertrack><sliderbar></sliderbar>)"
    R"(<sliderarrowdec></sliderarrowdec><sliderarrowinc></sliderarrowinc></scrollbarvertical>)";

// Gives each test its own layer and a shown page whose boxes, legend and list are filled as the
// editor fills them. The tests then change a class, the hover, the ratio or a local property, call
// update() and read the result through check(). The context and the document are plain pointers
// that the fixture does not delete.
class HudEditorPage : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = layer_.make_context("overlay");
    ASSERT_NE(context_, nullptr);
    // The page comes from a string and files_ stays empty, so a file the page asked for by path
    // would not be found.
    document_ = context_->load_document_from_memory(frontend::hud_editor_rml(), "hud_editor.rml");
    ASSERT_NE(document_, nullptr);
    document_->show();
    // Stops here if the page did not parse into the expected elements, before the pointer is used
    // on the next line.
    ASSERT_NE(document_->element_by_id("boxes"), nullptr);
    document_->element_by_id("boxes")->set_inner_rml(outlines);
    document_->element_by_id("legend")->set_inner_rml(legend);
    document_->element_by_id("list")->set_inner_rml(list_rows);
    // One update after the three fragments are in, so the tests start from a page that is styled
    // and laid out in outline mode.
    context_->update();
  }

  void set_list_mode(bool on) {
    // The class on #panel is the whole switch. The list, the help text, the Centre all button and
    // the panel's width change through the sheet's rules for it, which is what the two tables
    // compare.
    document_->element_by_id("panel")->set_class("listmode", on);
    context_->update();
  }

  Element* find(const char* where) const {
    // The document object stands for the body and holds its computed values, so this name is not
    // passed on as a selector. Other names may give null, which the callers have to test.
    if (std::string_view(where) == "body") return document_;
    return document_->query_selector(where);
  }

  // A missing element ends this call but not the caller's loop, since a fatal assertion returns
  // only from the function it is in. One bad row thus does not hide the rows after it.
  void check(const Expected& row, bool at_1_5) const {
    // At ratio 1.5 a row with "630px" as its second value expects that, while a row with "" there
    // falls back to at_1.
    const char* want = at_1_5 && row.at_1_5[0] ? row.at_1_5 : row.at_1;
    Element* element = find(row.element);
    ASSERT_NE(element, nullptr) << row.element;
    EXPECT_EQ(describe(element->computed(), row.property), want)
        << row.element << " { " << row.property << " } at ratio " << (at_1_5 ? "1.5" : "1");
  }

  // Runs the tables in an order that matters: outline mode first, list mode next, and the
  // generated parts last, because the step before them may replace the list's rows.
  void check_all(bool at_1_5) {
    set_list_mode(false);
    for (const Expected& row : outline_mode) check(row, at_1_5);
    set_list_mode(true);
    for (const Expected& row : list_mode) check(row, at_1_5);
    // When the select has built no parts of its own, the list is refilled with markup that spells
    // them out. That removes rows 0 to 4, so the list_mode table must already be done.
    if (!find("#list select selectvalue")) {
      document_->element_by_id("list")->set_inner_rml(part_stand_ins);
      context_->update();
    }
    for (const Expected& row : generated_parts) check(row, at_1_5);
    // Back again: the class going off must restyle as well.
    set_list_mode(false);
    check({"#centerall", "display", "none", ""}, at_1_5);
    check({"#list", "display", "none", ""}, at_1_5);
  }

  // Declared ahead of layer_, which takes its address. Members are destroyed in reverse, so the
  // layer shuts down while the files still exist.
  MemoryFiles files_;
  Layer layer_{&files_};
  Context* context_ = nullptr;
  Document* document_ = nullptr;
};

TEST_F(HudEditorPage, LoadsWithoutAProblem) {
  // Covers everything SetUp did: loading the page, parsing its sheet, the three fragments and the
  // first update. A declaration that the parser warned about would show here with its message.
  EXPECT_EQ(layer_.system.problems(), "");
  EXPECT_EQ(document_->title(), "HUD editor");
  EXPECT_EQ(document_->style_sheets().size(), 1u);
}

TEST_F(HudEditorPage, EveryRuleComputesAtRatioOne) { check_all(false); }

TEST_F(HudEditorPage, DpLengthsScaleWithTheRatio) {
  // The page was already styled at ratio 1 in SetUp, so this also shows that a new ratio reaches
  // existing elements: the panel's 420px has to become 630px.
  context_->set_density_independent_pixel_ratio(1.5f);
  context_->update();
  check_all(true);
  // px stays px whatever the ratio.
  check({"#hud-0", "border-width", "2px 2px 2px 2px", ""}, true);
}

TEST_F(HudEditorPage, HoverRules) {
  set_list_mode(true);
  // Unlike in check_all, the usual rows are kept and the extra one is appended, because the hover
  // table needs #row-0 and #row-1.
  if (!find("#list select selectbox option")) {
    std::string rows(list_rows);
    rows += part_stand_ins.substr(0, part_stand_ins.find("<scrollbarvertical>"));
    document_->element_by_id("list")->set_inner_rml(rows);
  }
  for (const Hovered& row : hovered) {
    // Set for every row, so the table may mix both modes in any order.
    set_list_mode(row.list_mode);
    Element* target = find(row.hovered);
    ASSERT_NE(target, nullptr) << row.hovered;
    // Names the hovered element directly, so the result does not depend on where layout put it.
    // Each call takes over from the row before; the hover is not cleared in between.
    context_->set_hover(target);
    context_->update();
    check(row.expected, false);
  }
  // Leaving restores the rule without :hover.
  context_->set_hover(nullptr);
  context_->update();
  // The loop ended in list mode, but the outlines sit in #boxes, beside #panel and not inside it,
  // so the values of outline mode are still expected here.
  check({"#piece-0", "border-color", "#c8c8c870 #c8c8c870 #c8c8c870 #c8c8c870", ""}, false);
  check({"#hud-0", "background-color", "#4aa3ff22", ""}, false);
  // The option the keys reach in an open drop-down looks like the hovered one.
  set_list_mode(true);
  Element* option = find("#list select selectbox option");
  ASSERT_NE(option, nullptr);
  // Nothing is hovered at this point, so the highlighted background can come only from the class.
  // Taking the name from SelectElement ties the sheet's rule to the class the select itself uses.
  option->set_class(SelectElement::highlight_class, true);
  context_->update();
  check({"#list select selectbox option", "background-color", "#2c3a5c", ""}, false);
}

TEST_F(HudEditorPage, LocalPropertiesOverrideTheSheet) {
  // The editor shows the highlight box and places the panel this way.
  Element* hlbox = find("#hlbox");
  // The sheet has this box at display none, so reading "block" back shows that a property set on
  // the element beats the sheet.
  ASSERT_TRUE(hlbox->set_property("display", "block"));
  ASSERT_TRUE(hlbox->set_property("left", "7px"));
  Element* panel = find("#panel");
  // A local dp length is resolved like one from the sheet: 12dp at ratio 1 reads back as "12px".
  ASSERT_TRUE(panel->set_property("left", "12dp"));
  ASSERT_TRUE(panel->set_property("bottom", "12dp"));
  context_->update();
  check({"#hlbox", "display", "block", ""}, false);
  check({"#hlbox", "left", "7px", ""}, false);
  check({"#panel", "left", "12px", ""}, false);
  check({"#panel", "bottom", "12px", ""}, false);
  // Replaces the earlier local "block". The value happens to equal the sheet's, but it is still
  // set on the element.
  hlbox->set_property("display", "none");
  context_->update();
  check({"#hlbox", "display", "none", ""}, false);
}

TEST_F(HudEditorPage, HoldsThePanelTheEditorFills) {
  // Before the editor writes anything.
  Document* page = context_->load_document_from_memory(frontend::hud_editor_rml(), "hud_editor.rml");
  // A second copy is loaded because SetUp has filled the fixture's own. It is neither shown nor
  // updated; the checks below read structure and text, not computed values.
  ASSERT_NE(page, nullptr);
  // The comparison is of the whole list, so an added, missing or reordered child fails as well as
  // a renamed one.
  EXPECT_EQ(child_outline(*page), (std::vector<std::string>{"div#boxes", "div#panel"}));
  Element* panel = page->element_by_id("panel");
  EXPECT_EQ(child_outline(*panel),
            (std::vector<std::string>{"h1", "p#pausebadge", "p#legend", "p#counts", "p#status", "div#list",
                                      "p.help-click", "p", "div.buttons"}));
  for (const char* empty : {"boxes", "pausebadge", "legend", "counts", "status", "list"}) {
    // Text nodes count as children, so stray text inside one of these would fail too.
    EXPECT_EQ(page->element_by_id(empty)->child_count(), 0u) << empty;
  }

  // One selector list and the text of each element it matches, in the order found. The number of
  // matches is checked along with the wording.
  struct Text {
    const char* selectors;
    std::vector<std::string> texts;
  };
  // The four empty strings under "#panel > p" are the paragraphs the editor fills later:
  // pausebadge, legend, counts and status. The keys appear twice, once within their sentences and
  // once alone, because the text of a paragraph includes that of its spans. Changing the help text
  // therefore means changing each row that quotes it.
  const Text texts[] = {
      {"#panel h1", {"HUD editor"}},
      {".help-click",
       {"Left click: anchor left > centre > right > stretched. Right click: back to automatic. "
        "Click a grey outline: add it to the HUD."}},
      {".help-click .key", {"Left click", "Right click", "Click a grey outline"}},
      {".help-click .l, .help-click .c, .help-click .r, .help-click .s", {"left", "centre", "right", "stretched"}},
      {"#panel > p",
       {"", "", "", "",
        "Left click: anchor left > centre > right > stretched. Right click: back to automatic. "
        "Click a grey outline: add it to the HUD.",
        "Space pause / resume the game (edit the HUD on screen), S save, drag this panel to move it "
        "(P: next corner), F1 outlines, F2 list (choose an anchor per element; hover a row to see its "
        "outline; Centre all sets every HUD row to centre), Esc close. Saved overrides go to your "
        "settings folder; tools/hud_promote moves them into the port."}},
      {"#panel > p .key",
       {"Left click", "Right click", "Click a grey outline", "Space", "S", "drag", "P", "F1", "F2", "Centre all",
        "Esc", "tools/hud_promote"}},
      {".buttons button", {"Centre all", "Pause", "Save", "Close"}},
  };
  for (const Text& row : texts) {
    std::vector<std::string> found;
    for (Element* element : page->query_selector_all(row.selectors)) found.push_back(text_content(*element));
    EXPECT_EQ(found, row.texts) << row.selectors;
  }
  std::vector<std::string> button_ids;
  for (Element* button : page->query_selector_all("button")) button_ids.push_back(button->id());
  // Lines up with the labels in the ".buttons button" row above: centerall is "Centre all", then
  // pause, save and close. The query covers the whole page, so a button elsewhere would fail here.
  EXPECT_EQ(button_ids, (std::vector<std::string>{"centerall", "pause", "save", "close"}));
}

// Needs only the page's text, so it runs without the fixture and its layer. It depends on a shell
// and on xmllint being installed.
TEST(HudEditorPageText, IsWellFormed) {
  std::filesystem::path file = std::filesystem::temp_directory_path() / "korvo_pages_hud_editor.rml";
  std::string_view text = frontend::hud_editor_rml();
  // The stream is a temporary, destroyed at the end of this statement; that flushes and closes the
  // file before xmllint opens it.
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  std::string command = "xmllint --noout '" + file.string() + "'";
  // An exit status of 0 means the text parsed as XML; a command that cannot be found gives a
  // non-zero status and fails as well. This is an EXPECT so that the file is still removed after a
  // failure.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::filesystem::remove(file);
}

// What the editor's list does with its selects: a click opens the anchor
// choices over the rows below, a click on one raises "change" on the
// select (data-li, "value"), and set_value, as the overlay script drives
// it, raises it too.
class ChangeRecorder : public EventListener {
 public:
  // The listener sits on the document, so the target tells which select raised the event. A choice
  // in the first row is recorded as "sel-0 li=0 center"; "?" would show that the event carried no
  // value.
  void ProcessEvent(Event& event) override {
    Element* target = event.target_element();
    lines.push_back(target->id() + " li=" + target->attribute("data-li") + " " +
                    event.parameter("value", std::string("?")));
  }
  std::vector<std::string> lines;
};

TEST_F(HudEditorPage, TheListsSelectsChooseOverTheRowsAndReportTheChoice) {
  // The select has to be shown and laid out before it can be measured and clicked, and in outline
  // mode its list is at display none.
  set_list_mode(true);
  ChangeRecorder changes;
  // Hears both selects from one place, which works because "change" travels up from the select to
  // the document.
  document_->add_event_listener("change", &changes);
  SelectElement* select = find("#sel-0")->as_select();
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->value(), "auto");
  // The closed select shows the option's text, while value() gives its attribute; the two are
  // checked side by side here and after the choice.
  EXPECT_EQ(text_content(*select->value_part()), "Automatic (L)");
  const Vector2f at = select->absolute_offset(), size = select->border_box_size();
  // The arrow sits inside the select's right border.
  EXPECT_FLOAT_EQ(select->arrow()->absolute_offset().x + select->arrow()->border_box_size().x, at.x + size.x - 1);

  // Goes through the context's mouse input as a real click would. The move comes first because the
  // button calls carry no position, and the update comes last so that a drop-down just opened is
  // laid out before it is measured. Coordinates are cut to whole pixels.
  auto click = [&](Vector2f point) {
    context_->process_mouse_move(static_cast<int>(point.x), static_cast<int>(point.y), 0);
    context_->process_mouse_button_down(0, 0);
    context_->process_mouse_button_up(0, 0);
    context_->update();
  };
  // Ten pixels in from the left edge at half height, which is over the value and well away from
  // the arrow on the right.
  click({at.x + 10, at.y + size.y / 2});
  ASSERT_TRUE(select->is_open());
  Element* box = select->box();
  // The drop-down starts exactly at the select's lower border edge and is as wide as its border
  // box.
  EXPECT_FLOAT_EQ(box->absolute_offset().y, at.y + size.y);
  EXPECT_FLOAT_EQ(box->border_box_size().x, size.x);
  // The options lie over the rows below, and are hit there.
  const std::vector<Element*> options = select->options();
  // The count matches the options of sel-0 in list_rows and makes the index 2 below valid.
  ASSERT_EQ(options.size(), 5u);
  Element* centre = options[2];
  const Vector2f centre_at = centre->absolute_offset();
  // The option lies lower than the top of the next row, so the hit test that follows really has to
  // choose between the drop-down and the list beneath it.
  EXPECT_GT(centre_at.y, find("#row-1")->absolute_offset().y);
  EXPECT_EQ(context_->element_at_point({centre_at.x + 5, centre_at.y + 2}), centre);
  // Choosing an option also closes the drop-down. The offset of 5 and 2 keeps the point inside the
  // option after it is cut to whole pixels.
  click({centre_at.x + 5, centre_at.y + 2});
  EXPECT_FALSE(select->is_open());
  EXPECT_EQ(select->value(), "center");
  EXPECT_EQ(text_content(*select->value_part()), "Centre");

  // The first call changes "none" to "auto"; the second sets the value it already has and must
  // raise nothing, so one line for sel-4 is expected below.
  find("#sel-4")->as_select()->set_value("auto");
  find("#sel-4")->as_select()->set_value("auto");
  // The exact list also shows that opening the drop-down raised no event, and that the choice was
  // reported once, ahead of the one set from code.
  EXPECT_EQ(changes.lines, (std::vector<std::string>{"sel-0 li=0 center", "sel-4 li=4 auto"}));
  // The recorder is local to this test while the document lives on until the fixture is torn down,
  // so it must be taken off before it goes out of scope.
  document_->remove_event_listener("change", &changes);
}

}  // namespace
}  // namespace vantrel::ui::pages_test
