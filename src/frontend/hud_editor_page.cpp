/*
 * Holds the HUD editor's whole document as one string built into the program and hands it out
 * through a single function. The editor finds its elements by id: HudEditor::rebuild() fills
 * #boxes, #legend, #counts and #status, and build_list() fills #list. Each of them skips an
 * element it can't find, so a renamed id leaves that part blank without an error. The class names
 * are shared in the same way: outline_rml() and list_row_rml() write hud, piece, left, center,
 * right, stretch and none into the markup, and the colours here hang on them. #hlbox is absent
 * from the body because rebuild() writes it into #boxes after the outlines.
 */
#include "frontend/hud_editor_page.h"

namespace vantrel::frontend {

namespace {

// The editor relies on a few of these rules: list mode is only the class
// "listmode" on #panel (it shows #list and #centerall and hides the click
// help), #hlbox stays hidden until the editor sets its display, the tags
// and #hlbox let the pointer through to the outlines, and #boxes covers the
// whole context so that outline positions are context pixels. Outlines and
// the highlight size their border boxes, so an outline covers exactly the
// drawn rectangle and the highlight's border lies just outside it.
constexpr std::string_view page = R"RML(<rml>
<head>
<title>HUD editor</title>
<style>
body { width: 100%; height: 100%; margin: 0; padding: 0; font-family: Inter; font-size: 15dp; color: #e8ecf4; }
#boxes { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
.box { position: absolute; border-width: 2px; box-sizing: border-box; }
.box.hud.left { border-color: #4aa3ff; background-color: #4aa3ff22; }
.box.hud.center { border-color: #48d17a; background-color: #48d17a22; }
.box.hud.right { border-color: #ff6b6b; background-color: #ff6b6b22; }
.box.hud.stretch { border-color: #ffd84a; background-color: #ffd84a22; }
.box.piece { border-width: 1px; border-color: #c8c8c870; }
.box.piece:hover { border-color: #ffffffd0; background-color: #ffffff20; }
.box.hud:hover { background-color: #ffffff40; }
.tag { position: absolute; left: 0; top: -17dp; font-size: 12dp; font-weight: bold; padding: 0 4dp; background-color: #000000b0; pointer-events: none; }
.box.hud.left .tag { color: #4aa3ff; }
.box.hud.center .tag { color: #48d17a; }
.box.hud.right .tag { color: #ff6b6b; }
.box.hud.stretch .tag { color: #ffd84a; }
#panel { position: absolute; width: 420dp; padding: 10dp 14dp; cursor: move; background-color: #0b0f18e8; border-width: 1px; border-color: #3a4560; }
#pausebadge { display: block; color: #ff9f43; font-weight: bold; }
#panel h1 { font-size: 18dp; font-weight: bold; margin-bottom: 4dp; display: block; }
#panel p { display: block; margin: 3dp 0; line-height: 19dp; }
.key { color: #9fb3d9; }
.l { color: #4aa3ff; }
.c { color: #48d17a; }
.r { color: #ff6b6b; }
.s { color: #ffd84a; }
.g { color: #c8c8c8; }
#status { color: #ffd84a; }
.buttons { display: block; margin-top: 8dp; }
button { display: inline-block; padding: 4dp 14dp; margin-right: 8dp; border-width: 1px; border-color: #5a6a90; background-color: #1a2236; color: #e8ecf4; }
button:hover { background-color: #2c3a5c; }
#boxes .hlbox { display: none; pointer-events: none; border-width: 3px; border-color: #ffffff; background-color: #ffffff40; }
#list { display: none; max-height: 300dp; overflow-y: auto; margin-top: 6dp; cursor: auto; }
#list scrollbarvertical { width: 10dp; margin-left: 4dp; }
#list scrollbarvertical slidertrack { background-color: #ffffff12; }
#list scrollbarvertical sliderbar { background-color: #5a6a90; min-height: 24dp; }
#list scrollbarvertical sliderarrowdec, #list scrollbarvertical sliderarrowinc { width: 0dp; height: 0dp; }
#panel.listmode { width: 470dp; }
#panel.listmode #list { display: block; }
#panel.listmode .help-click { display: none; }
#centerall { display: none; }
#panel.listmode #centerall { display: inline-block; }
.row { display: flex; flex-direction: row; align-items: center; height: 26dp; padding: 1dp 4dp; }
.row:hover { background-color: #ffffff18; }
.row .lbl { display: block; flex: 0 0 280dp; width: 280dp; height: 24dp; font-size: 13dp; line-height: 24dp; white-space: nowrap; }
.row .sw { display: block; flex: 0 0 10dp; width: 10dp; height: 10dp; margin-right: 6dp; }
.sw.left { background-color: #4aa3ff; }
.sw.center { background-color: #48d17a; }
.sw.right { background-color: #ff6b6b; }
.sw.stretch { background-color: #ffd84a; }
.sw.none { background-color: #888888; }
select { display: block; flex: 0 0 140dp; width: 140dp; height: 22dp; font-size: 13dp; background-color: #1a2236; border-width: 1px; border-color: #5a6a90; color: #e8ecf4; }
select selectvalue { display: block; padding: 2dp 6dp; height: 18dp; }
select selectarrow { width: 16dp; height: 20dp; background-color: #2c3a5c; }
select selectbox { background-color: #1a2236; border-width: 1px; border-color: #5a6a90; padding: 2dp 0; }
select selectbox option { padding: 2dp 6dp; display: block; }
select selectbox option:hover, select selectbox option.highlighted { background-color: #2c3a5c; }
</style>
</head>
<body>
<div id="boxes"></div>
<div id="panel">
<h1>HUD editor</h1>
<p id="pausebadge"></p>
<p id="legend"></p>
<p id="counts"></p>
<p id="status"></p>
<div id="list"></div>
<p class="help-click"><span class="key">Left click</span>: anchor <span class="l">left</span> &gt; <span class="c">centre</span> &gt; <span class="r">right</span> &gt; <span class="s">stretched</span>. <span class="key">Right click</span>: back to automatic. <span class="key">Click a grey outline</span>: add it to the HUD.</p>
<p><span class="key">Space</span> pause / resume the game (edit the HUD on screen), <span class="key">S</span> save, <span class="key">drag</span> this panel to move it (<span class="key">P</span>: next corner), <span class="key">F1</span> outlines, <span class="key">F2</span> list (choose an anchor per element; hover a row to see its outline; <span class="key">Centre all</span> sets every HUD row to centre), <span class="key">Esc</span> close. Saved overrides go to your settings folder; <span class="key">tools/hud_promote</span> moves them into the port.</p>
<div class="buttons"><button id="centerall">Centre all</button><button id="pause">Pause</button><button id="save">Save</button><button id="close">Close</button></div>
</div>
</body>
</rml>
)RML";

}  // namespace

// The view points at a literal with static storage, so it stays valid for the whole run and nobody
// has to free it. The text begins directly with the rml tag, with no line break before it. When
// changing the styles, keep the highlight's 3px border in step with place_highlight(), which moves
// the box out by 3 and enlarges it by 6. Its rule is written with #boxes in front so that it
// outranks .box, whose 2px border and border-box sizing would otherwise both apply to it.
std::string_view hud_editor_rml() { return page; }

}  // namespace vantrel::frontend
