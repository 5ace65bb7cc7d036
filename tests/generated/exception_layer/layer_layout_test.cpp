// Where the translated routines lie: their registry rows and the resume
// points of their bodies, read from the emitted sources.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "engine/registry.h"
#include "layer_machine.h"

namespace korvo::test {
namespace {

// Resume points of every translated body: its start and its switch's cases
// ("void fn_XXXXXXXX_body(" opens a body, "        case 0xXXXXXXXXu:" is
// a resume point, a lone "}" closes it).
std::map<uint32_t, std::set<uint32_t>> emitted_resume_points() {
    // Keyed by routine start. Points are kept as sets, so the order of the case labels and any
    // repeats do not affect the comparison.
    std::map<uint32_t, std::set<uint32_t>> points;
    const std::string body_start = "void fn_";
    // The eight leading spaces are part of the match, so a case label at another depth is not
    // taken for a resume point.
    const std::string resume_case = "        case 0x";
    for (const auto& entry : std::filesystem::directory_iterator(KORVO_LAYER_EMITTED)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::string line;
        // Zero means outside any body. It starts afresh for each file, and case labels met while
        // it is zero are ignored.
        uint32_t current = 0;
        while (std::getline(file, line)) {
            // rfind with position 0 is a prefix test. The prefix takes 8 characters and the
            // address 8 more, so "_body(" must begin at column 16, which keeps out a plain
            // fn_XXXXXXXX( entry.
            if (line.rfind(body_start, 0) == 0 && line.find("_body(") == body_start.size() + 8) {
                current = static_cast<uint32_t>(std::stoul(line.substr(body_start.size(), 8), nullptr, 16));
                // The start counts as a point even when no case names it, so a body without a
                // switch yields a set of one, as the stub templates expect.
                points[current].insert(current);
            } else if (current && line.rfind(resume_case, 0) == 0) {
                const std::string point = line.substr(resume_case.size(), 8);
                points[current].insert(static_cast<uint32_t>(std::stoul(point, nullptr, 16)));
            } else if (line == "}") {
                current = 0;
            }
        }
    }
    return points;
}

// The expected place of one routine. The end is exclusive: TA DMA init ends at 0x0C1C2D02, where
// TA DMA reset starts.
struct Routine {
    const char* name;
    uint32_t start;
    uint32_t end;
    std::set<uint32_t> resume_points;
};

// Addresses are in 29-bit form, as the registry holds them. Dispatcher A is 0x0C1CBBAC here and
// 0x8C1CBBAC in the layer constants; only the top three bits differ.
const Routine kRoutines[] = {
    {"vector installer", 0x0C1CB9A4, 0x0C1CBB42,
     {0x0C1CB9A4, 0x0C1CB9D0, 0x0C1CB9E2, 0x0C1CB9F2, 0x0C1CB9FC, 0x0C1CBA02, 0x0C1CBA08, 0x0C1CBA4C, 0x0C1CBA54,
      0x0C1CBA5C, 0x0C1CBA66, 0x0C1CBA6C, 0x0C1CBA72, 0x0C1CBA94, 0x0C1CBA9C, 0x0C1CBAA4, 0x0C1CBAAE, 0x0C1CBAB4,
      0x0C1CBABA, 0x0C1CBADC, 0x0C1CBAE4, 0x0C1CBAEC, 0x0C1CBB06, 0x0C1CBB1C, 0x0C1CBB2C, 0x0C1CBB3C}},
    {"general-exception stub template", 0x0C1CBB4E, 0x0C1CBB6C, {0x0C1CBB4E}},
    {"interrupt stub template", 0x0C1CBB82, 0x0C1CBBA0, {0x0C1CBB82}},
    {"dispatcher A", 0x0C1CBBAC, 0x0C1CBCEC, {0x0C1CBBAC, 0x0C1CBC5A, 0x0C1CBC5E, 0x0C1CBC66}},
    {"dispatcher B", 0x0C1CBCF8, 0x0C1CBE6A,
     {0x0C1CBCF8, 0x0C1CBD10, 0x0C1CBD1E, 0x0C1CBDCA, 0x0C1CBDCE, 0x0C1CBE64, 0x0C1CBE66}},
    {"default handler", 0x0C1CBE8C, 0x0C1CBF3E, {0x0C1CBE8C, 0x0C1CBE9E, 0x0C1CBEA8, 0x0C1CBF2C, 0x0C1CBF30}},
    {"empty routine", 0x0C1CBF50, 0x0C1CBF54, {0x0C1CBF50}},
    {"TA DMA init", 0x0C1C2CA0, 0x0C1C2D02, {0x0C1C2CA0, 0x0C1C2CEE, 0x0C1C2CFE}},
    {"TA DMA reset", 0x0C1C2D02, 0x0C1C2D5A, {0x0C1C2D02, 0x0C1C2D10, 0x0C1C2D16, 0x0C1C2D46, 0x0C1C2D56}},
    {"TA DMA submit", 0x0C1C2DC0, 0x0C1C2F88,
     {0x0C1C2DC0, 0x0C1C2DE6, 0x0C1C2DFE, 0x0C1C2E30, 0x0C1C2E36, 0x0C1C2E3C, 0x0C1C2E42,
      0x0C1C2E48, 0x0C1C2E7A, 0x0C1C2E80, 0x0C1C2EC0, 0x0C1C2EDC, 0x0C1C2EEA, 0x0C1C2F20,
      0x0C1C2F22, 0x0C1C2F2C, 0x0C1C2F30, 0x0C1C2F64, 0x0C1C2F74, 0x0C1C2F78}},
    {"TA DMA end routine", 0x0C1C2FE0, 0x0C1C3118,
     {0x0C1C2FE0, 0x0C1C301A, 0x0C1C3038, 0x0C1C3078, 0x0C1C307A, 0x0C1C3086, 0x0C1C308A, 0x0C1C3100,
      0x0C1C3106}},
    {"TA DMA ticket query", 0x0C1C3118, 0x0C1C3174,
     {0x0C1C3118, 0x0C1C313C, 0x0C1C3142, 0x0C1C3148, 0x0C1C314E, 0x0C1C3152, 0x0C1C315C, 0x0C1C3164,
      0x0C1C3166}},
};

// The lookup is by containment, so comparing the row's start as well shows that the routine has a
// row of its own and is not the middle of a larger one.
TEST(LayerLayout, EachRoutineIsOneUncheckedRowOverItsRange) {
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        const TranslatedFunction* row = find_containing_function(r.start, nullptr);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->start, r.start);
        EXPECT_EQ(row->end, r.end);
        EXPECT_EQ(row->expected_code, nullptr);
        EXPECT_NE(row->resume, nullptr);
    }
}

// The sets must be equal, so an extra resume point fails the test just as a missing one does. A
// change in how the emitter splits a routine has to be carried into kRoutines.
TEST(LayerLayout, ResumePointsLieAtTheirAddresses) {
    const auto emitted = emitted_resume_points();
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        const auto it = emitted.find(r.start);
        ASSERT_NE(it, emitted.end());
        EXPECT_EQ(it->second, r.resume_points);
    }
}

// The dispatchers set FPSCR before their first floating-point transfer, so
// no routine needs a copy for the default floating-point mode.
TEST(LayerLayout, NoRoutineHasADefaultModeVariant) {
    for (const auto& entry : std::filesystem::directory_iterator(KORVO_LAYER_EMITTED)) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line)) {
            for (const Routine& r : kRoutines) {
                // The name takes 20 characters and a terminator, which fits. The digits are lower
                // case because the emitted function names are.
                char name[40];
                std::snprintf(name, sizeof name, "fn_%08x_default(", r.start);
                EXPECT_EQ(line.find(name), std::string::npos) << r.name;
            }
        }
    }
}

// The empty routine's entry is its body (time check, two cycles, return)
// rather than a call of the resumable body.
TEST(LayerLayout, EmptyRoutineEntryCarriesItsBody) {
    std::string entry;
    for (const auto& file_entry : std::filesystem::directory_iterator(KORVO_LAYER_EMITTED)) {
        if (file_entry.path().extension() != ".cpp") continue;
        std::ifstream file(file_entry.path());
        std::string line;
        bool inside = false;
        while (std::getline(file, line)) {
            // The whole line must match, opening brace included, so a declaration ending in a
            // semicolon does not start the capture.
            if (line == "void fn_0c1cbf50(Context& ctx, Memory& mem) {") inside = true;
            if (inside) entry += line + "\n";
            // Leaves only this file's loop; the remaining files are still scanned and would add to
            // the same text.
            if (inside && line == "}") break;
        }
    }
    // Without this check, an entry that was not found would pass the next expectation, since an
    // empty string contains no call.
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.find("fn_0c1cbf50_body("), std::string::npos) << entry;
    EXPECT_NE(entry.find("check_events(ctx, mem);"), std::string::npos) << entry;
    EXPECT_NE(entry.find("cycles += 2;"), std::string::npos) << entry;
}

// The copies run where the installer puts them, each a row of its own that
// starts with the five idle instructions.
TEST(LayerLayout, StubCopiesAreRowsAtTheirVectors) {
    // The SH-4 enters general exceptions at VBR + 0x100, TLB misses at VBR + 0x400 and interrupts
    // at VBR + 0x600. VBR is 0x8C000000, so these are its three vectors in 29-bit form.
    for (uint32_t start : {0x0C000100u, 0x0C000400u, 0x0C000600u}) {
        const TranslatedFunction* row = find_containing_function(start, nullptr);
        ASSERT_NE(row, nullptr) << std::hex << start;
        EXPECT_EQ(row->start, start);
        // Five idle instructions of two bytes make 0x0A, and either stub template spans 0x1E
        // bytes, together 0x28.
        EXPECT_EQ(row->end, start + 0x28);
    }
}

}  // namespace
}  // namespace korvo::test
