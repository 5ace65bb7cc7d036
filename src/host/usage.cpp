/*
 * Builds the command-line help from a table and writes it to a stream. The table holds sections of
 * option rows; usage_text walks it in order and lays each row out in two columns, and print_usage
 * writes the result in one piece before letting each extension add its own part. Wording and order
 * live in the table alone, while spacing and line ends between rows come from the loop, so most
 * edits to the help touch only the rows.
 */
#include <string>
#include <vector>

#include "host/extension.h"
#include "host/options.h"

namespace korvo::host {
namespace {

// One printed line of the help. Both pointers must be non-null, because usage_text appends them to
// a std::string and reads option[0]; a continuation line therefore uses "" rather than nullptr.
// Neither string carries a line end, as the loop adds one after the text.
struct UsageLine {
    const char* option;  // empty: a continuation line
    const char* text;
};

// A heading with its rows. Unlike a row, `after` is printed as it stands, without indentation, and
// brings its own line breaks; null means there is no such paragraph.
struct UsageSection {
    const char* heading;
    std::vector<UsageLine> lines;
    const char* after = nullptr;  // a paragraph after the section's blank line
};

// The order here is the order on screen. Nothing wraps long text: a description that needs a
// second line is split by hand into another row with an empty option, as under --interpolate. The
// rows only describe options, so a change here does not alter what the program accepts.
const std::vector<UsageSection>& sections() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls reuse the same list.
    static const std::vector<UsageSection> list = {
        {"Required:", {{"--config FILE", "the game's TOML (games/<id>/<id>.toml)"}}},
        {"Playing:",
         {
             {"--window", "open a window and play; implies sound"},
             {"--scale N", "draw at N times the guest's 640x480 (1 to 8, default 1)"},
             {"--render-aspect A", "render target shape for anamorphic widescreen (e.g. 1.7778)"},
             {"--fullscreen", "start fullscreen (Alt+Enter toggles)"},
             {"--interpolate", "draw a blended frame between two game frames (needs a display"},
             {"", "above 60 Hz to be seen; docs/INTERPOLATION.md in vantrel)"},
             {"--interpolate-auto", "the same, only when the window's display is 120 Hz or more"},
             {"--sync-display", "pace at the display's rate when it is within 0.5% of the"},
             {"", "game's (60 Hz for a 59.94 Hz game: +0.1% speed, no repeats)"},
             {"--fps", "start with the on-screen frame-rate counter showing"},
             {"--present-path P", "vulkan (default) or dxgi (Windows: flip model, lower latency)"},
             {"--present-mode M", "vsync (default), mailbox or immediate. The default paces the"},
             {"", "whole run to the panel, so --unthrottled with a window measures"},
             {"", "the refresh rate rather than the emulator."},
             {"--bindings FILE", "controller bindings; the default is one file per user, shared"},
             {"", "by every title. F1 (or a pad's select button) opens the screen"},
             {"", "that edits them, and writes them back here."},
             {"--disc FILE", "the disc image (.gdi, .cue or .chd) instead of the config's"},
             {"", "[disc] image. Without an extracted [binary] path the boot"},
             {"", "file is read off this disc and checked against"},
             {"", "[disc] sha1_1st_read."},
             {"--vmu FILE", "a 128 KB memory-card image; writes are saved back to it."},
             {"", "Created, blank and formatted, if the path does not exist. A file"},
             {"", "that is not a card is refused, never overwritten."},
             {"--mod DIR", "serve DIR's files in place of the disc's (repeatable; the first"},
             {"", "--mod providing a file wins; vantrel docs/MODS.md)"},
             {"--rumble N", "controller rumble strength, 0 (off) to 100 percent (default)"},
             {"--volume N", "master volume, 0 to 100 percent (default 100)"},
             {"--soft-clip", "round loud peaks off instead of the console's hard clipping"},
             {"--texture-pack DIR", "replace textures with DIR/**/*_<hash>.png (with --window;"},
             {"", "vantrel docs/TEXTURE-PACKS.md)"},
             {"--dump-textures DIR", "write each distinct texture once as DIR/<w>x<h>_<fmt>_<hash>.png"},
             {"--flash FILE", "a 128 KB console flash image; without it one is synthesised"},
             {"--no-create-vmu", "fail instead of creating a missing card"},
             {"--unthrottled", "run as fast as the host can rather than at the guest's clock"},
             {"--no-audio / --audio", "force sound off, or on for a headless run"},
         },
         "In the window: arrow keys are the d-pad, Z X A S are A B X Y, return is start, Q and W\n"
         "are the triggers, F10 toggles the frame-rate counter, F11 captures the frame, F12 writes\n"
         "a screenshot, escape quits.\n"},
        {"How long to run:",
         {
             {"--max-frames N", "stop after N guest frames. Without it, and without"},
             {"", "--max-seconds or --stop-on-ta, the run continues until you quit"},
             {"", "or it faults."},
             {"--max-seconds S", "stop after S seconds of guest time"},
             {"--stop-on-ta", "stop at the first display-list write"},
         }},
        {"Reproducing a run:",
         {
             {"--rtc-seed N", "fix the console clock so two runs do the same thing"},
             {"--press B@F[:N][,...]", "hold a control for 8 (or N) frames from frame F (a b c x y z start"},
             {"", "up down left right; lt rt full triggers; sl sr su sd full stick),"},
             {"", "to get past screens that wait for input or drive a scenario"},
         }},
        {"Reporting what happened:",
         {
             {"--report FILE", "write the end-of-run report to a file as well as stdout"},
             {"--suggest-config FILE", "write the TOML this run earned: the call targets discovery"},
             {"", "never reached, and the regions the program copied and ran"},
             {"", "elsewhere. Paste into the game's config and rebuild."},
             {"--dump-ta FILE", "capture a render's display list; without --dump-ta-frame or"},
             {"", "--dump-ta-at-frame it writes the first 64 as FILE.000, .001, ..."},
             {"--dump-ta-frame N", "capture the Nth render only"},
             {"--dump-ta-at-frame N", "capture the first render at or after guest frame N"},
             {"--dump-ta-count K", "with --dump-ta-at-frame: K consecutive renders, FILE.000..."},
             {"--dump-vram FILE", "video memory and the PVR registers from the same instant"},
             {"--dump-aram FILE", "the 2 MB of sound RAM at the stop"},
             {"--screenshot-at N[,N]", "write a screenshot at each listed presented frame (F12)"},
             {"--capture-at N", "write a full frame capture at the Nth (F11 by hand)"},
             {"--wav FILE", "record the audio as 16-bit stereo 44.1 kHz"},
             {"--sample N", "sample the CPU every N cycles (--sample-file FILE)"},
             {"--profile FILE", "sample the game thread's host call stacks (~1 kHz) into FILE;"},
             {"", "tools/profile names them (--profile-interval US)"},
         }},
        {"Finding where two runs diverged (docs/differential-harness.md):",
         {
             {"--write-hash FILE", "a rolling hash of every guest write, one line per frame"},
             {"--write-log FILE", "every store in a window of the write sequence, with call sites"},
             {"--write-log-range F:N", "which window: N stores from the Fth"},
             {"--mask-segment", "ignore pointer segment bits when hashing and logging"},
         }},
        {"Development build only:",
         {
             {"--interpret", "run everything through the interpreter"},
             {"--replay", "check each translated call against the interpreter"},
             {"--replay-self-check", "check the replay harness against itself"},
             {"--replay-only ADDR", "restrict the replay check to one function"},
             {"--validation", "turn on Vulkan validation layers"},
             {"--framebuffer-writeback", "write rendered frames back into video memory"},
         }},
    };
    return list;
}

// The description column starts at the 26th character of the line.
constexpr size_t kDescriptionColumn = 25;

}  // namespace

// Returns the whole help as one string without printing it. `program` is inserted as given and
// must not be null: "korvo" gives "usage: korvo --config GAME.toml [options]".
std::string usage_text(const char* program) {
    std::string text = "usage: ";
    text += program;
    text += " --config GAME.toml [options]\n\n"
            "Runs a recompiled title. Without --window it runs headless and prints a report, which is\n"
            "usually the faster way to find out what happened.\n\n";
    for (const UsageSection& section : sections()) {
        text += section.heading;
        text += '\n';
        for (const UsageLine& line : section.lines) {
            std::string start = "  ";
            start += line.option;
            // A continuation row drops the two-space indent as well, so its padding is the full 25
            // and its text lines up under the description above.
            if (line.option[0] == '\0') start = "";
            // Keeps at least two spaces between option and description. "  --window" is 10
            // characters and gets 15 spaces; "  --suggest-config FILE" is 23 and just fits with 2.
            // "  --framebuffer-writeback" is 25, so it also gets 2 and its description starts two
            // columns late. The test adds 2 on the left instead of subtracting first, because the
            // unsigned difference would wrap for an option longer than the column.
            const size_t pad = start.size() + 2 <= kDescriptionColumn ? kDescriptionColumn - start.size() : 2;
            text += start;
            text.append(pad, ' ');
            text += line.text;
            text += '\n';
        }
        // The blank line that closes every section. It is also what separates the built-in text
        // from the first extension's output.
        text += '\n';
        if (section.after != nullptr) {
            text += section.after;
            // `after` already ends its last line, so this adds a blank line before the next
            // heading. Without it, the paragraph on window keys would run straight into "How long
            // to run:".
            text += '\n';
        }
    }
    return text;
}

// Extensions write to the same stream, in vector order, after the built-in help. The pointers must
// be non-null; they are only called here, not deleted.
void print_usage(std::FILE* out, const char* program, const std::vector<Extension*>& extensions) {
    const std::string text = usage_text(program);
    // Written by length and not as a printf format, because the help contains percent signs, as in
    // "0.5% of the".
    std::fwrite(text.data(), 1, text.size(), out);
    for (Extension* extension : extensions) extension->usage(out);
}

}  // namespace korvo::host
