#include "engine/registry.h"

#include <gtest/gtest.h>

#include "test_memory.h"

namespace {

using korvo::EntryFn;
using korvo::TranslatedFunction;
using korvo::sh4::Context;

template <int N>
void entry(Context& ctx, korvo::Memory&) { ctx.r[0] = N; }
template <int N>
void body(Context& ctx, korvo::Memory&, uint32_t resume) { ctx.r[0] = N; ctx.r[1] = resume; }

// The registry is process-wide: each test works in an address block of its own.
class Registry : public ::testing::Test {
protected:
    void TearDown() override {
        korvo::set_interp_range(0, 0);
        korvo::set_interp_functions({});
    }
    korvo::test::FlatMemory mem;
};

TEST_F(Registry, SegmentsNameTheSameCodeAndHitsComeFromTheCache) {
    const TranslatedFunction rows[] = {{0x0C0100A0, entry<1>, nullptr, 0, 0x0C0100B0, body<1>}};
    korvo::register_translated(rows, 1);
    EXPECT_EQ(korvo::lookup_translated(0x8C0100A0, nullptr), &entry<1>);
    EXPECT_EQ(korvo::lookup_translated(0xAC0100A0, nullptr), &entry<1>);
    // The slot (bits 1..12) also serves an address 8 KB away only for its own address.
    EXPECT_EQ(korvo::lookup_translated(0x0C0120A0, nullptr), nullptr);
}

TEST_F(Registry, AddressesSharingASlotEachFindTheirOwnRow) {
    const TranslatedFunction rows[] = {
        {0x0C020000, entry<1>, nullptr, 0, 0x0C020010, body<1>},
        {0x0C022000, entry<2>, nullptr, 0, 0x0C022010, body<2>},
    };
    korvo::register_translated(rows, 2);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(korvo::lookup_translated(0x0C020000, nullptr), &entry<1>);
        EXPECT_EQ(korvo::lookup_translated(0x0C022000, nullptr), &entry<2>);
    }
}

TEST_F(Registry, CheckedRowsWinWhileTheirCodeMatchesAndAreNeverCached) {
    static const uint16_t code_a[] = {0x0009, 0x000B};
    static const uint16_t code_b[] = {0x0009, 0x0009};
    // Registered in two tables, the unchecked first: order of registration must not matter.
    const TranslatedFunction unchecked[] = {{0x0C030000, entry<3>, nullptr, 0, 0x0C030004, body<3>}};
    const TranslatedFunction checked[] = {
        {0x0C030000, entry<1>, code_a, 2, 0x0C030004, body<1>},
        {0x0C030000, entry<2>, code_b, 2, 0x0C030004, body<2>},
    };
    korvo::register_translated(unchecked, 1);
    korvo::register_translated(checked, 2);

    // Without memory only the unchecked row can be found.
    EXPECT_EQ(korvo::lookup_translated(0x0C030000, nullptr), &entry<3>);
    mem.put16(0x0C030000, 0x0009);
    mem.put16(0x0C030002, 0x000B);
    EXPECT_EQ(korvo::lookup_translated(0x8C030000, &mem), &entry<1>);
    mem.put16(0x0C030002, 0x0009);
    EXPECT_EQ(korvo::lookup_translated(0x8C030000, &mem), &entry<2>);
    mem.put16(0x0C030002, 0x1234);
    EXPECT_EQ(korvo::lookup_translated(0x8C030000, &mem), &entry<3>);
    // The unchecked fallback was found above; a matching checked row must still win.
    mem.put16(0x0C030002, 0x000B);
    EXPECT_EQ(korvo::lookup_translated(0x8C030000, &mem), &entry<1>);
}

TEST_F(Registry, ContainingFunctionPrefersTheInnermostRow) {
    const TranslatedFunction rows[] = {
        {0x0C040000, entry<1>, nullptr, 0, 0x0C040100, body<1>},
        {0x0C040040, entry<2>, nullptr, 0, 0x0C040060, body<2>},
        {0x0C040200, entry<3>, nullptr, 0, 0, nullptr},  // host row
    };
    korvo::register_translated(rows, 3);
    struct Case {
        uint32_t pc;
        EntryFn owner;  // null: none
    };
    const Case cases[] = {
        {0x8C040010, entry<1>}, {0x0C040040, entry<2>}, {0x0C04005E, entry<2>},
        {0x0C040060, entry<1>}, {0x0C040100, nullptr},  {0x0C040200, nullptr},
        {0x0C03FFFE, nullptr},
    };
    for (const Case& c : cases) {
        const TranslatedFunction* row = korvo::find_containing_function(c.pc, &mem);
        EXPECT_EQ(row ? row->entry : nullptr, c.owner) << std::hex << c.pc;
    }
    // A host row is found by its start only.
    EXPECT_EQ(korvo::lookup_translated(0x8C040200, nullptr), &entry<3>);
}

TEST_F(Registry, ContainingWalkStopsAfter1024Rows) {
    static TranslatedFunction rows[1100];
    rows[0] = {0x0C100000, entry<1>, nullptr, 0, 0x0C200000, body<1>};
    for (uint32_t i = 1; i < 1100; ++i)
        rows[i] = {0x0C100000 + 4 * i, entry<2>, nullptr, 0, 0x0C100002 + 4 * i, body<2>};
    korvo::register_translated(rows, 1100);
    EXPECT_EQ(korvo::find_containing_function(0x0C100000 + 4 * 5 + 1, &mem)->entry, &entry<2>);
    // Walking back from row 1,023 examines 1,024 rows and reaches the big row; from 1,024 it does not.
    const TranslatedFunction* near = korvo::find_containing_function(0x0C100000 + 4 * 1023 + 2, &mem);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(near->entry, &entry<1>);
    EXPECT_EQ(korvo::find_containing_function(0x0C100000 + 4 * 1024 + 2, &mem), nullptr);
}

TEST_F(Registry, InterpreterWindowAndFunctionsRefuseLookups) {
    const TranslatedFunction rows[] = {
        {0x0C050000, entry<1>, nullptr, 0, 0x0C050100, body<1>},
        {0x0C050100, entry<2>, nullptr, 0, 0x0C050200, body<2>},
        {0x0C050200, entry<3>, nullptr, 0, 0x0C050300, body<3>},
    };
    korvo::register_translated(rows, 3);
    ASSERT_EQ(korvo::lookup_translated(0x8C050000, nullptr), &entry<1>);  // now cached

    korvo::set_interp_range(0x8C050000, 0x8C050100);
    EXPECT_EQ(korvo::lookup_translated(0x8C050000, nullptr), nullptr);
    EXPECT_EQ(korvo::lookup_translated(0x8C050100, nullptr), &entry<2>);
    korvo::set_interp_range(0x0C050000, 0x0C050000);  // empty window refuses nothing
    EXPECT_EQ(korvo::lookup_translated(0x8C050000, nullptr), &entry<1>);

    // Only the range with the greatest start not above the address counts.
    const std::pair<uint32_t, uint32_t> fns[] = {
        {0x0C050180, 0x0C050280}, {0x0C050100, 0x0C050400}, {0x0C050300, 0x0C050300}};
    korvo::set_interp_functions(fns);
    EXPECT_EQ(korvo::lookup_translated(0x0C050100, nullptr), nullptr);
    EXPECT_TRUE(korvo::is_interpreter_owned(0x0C050200));
    EXPECT_FALSE(korvo::is_interpreter_owned(0x0C050280));  // past the later-starting range
    EXPECT_FALSE(korvo::is_interpreter_owned(0x0C050300));  // the empty pair was dropped
}

TEST_F(Registry, RegisteringTwiceKeepsBothCopies) {
    const TranslatedFunction rows[] = {{0x0C060000, entry<1>, nullptr, 0, 0x0C060010, body<1>}};
    const size_t before = korvo::registered_functions().size();
    korvo::register_translated(rows, 1);
    korvo::register_translated(rows, 1);
    EXPECT_EQ(korvo::registered_functions().size(), before + 2);
    EXPECT_EQ(korvo::lookup_translated(0x0C060000, nullptr), &entry<1>);
}

}  // namespace

namespace {

// The containing-row answers that dispatch keeps: kept for unchecked rows
// only, dropped by every change of the rows or the interpreter's share.
TEST_F(Registry, ContainingAnswersAreKeptOnlyWhileNothingCanChangeThem) {
    static const uint16_t code[] = {0x0009, 0x0009, 0x0009, 0x000B};
    const TranslatedFunction rows[] = {
        {0x0C0A0000, entry<1>, nullptr, 0, 0x0C0A0020, body<1>},
        {0x0C0A1000, entry<2>, code, 4, 0x0C0A1008, body<2>},  // checked
    };
    korvo::register_translated(rows, 2);
    for (uint32_t i = 0; i < 4; ++i) mem.put16(0x0C0A1000 + 2 * i, code[i]);

    EXPECT_EQ(korvo::cached_resume_body(0x0C0A0010), nullptr) << "nothing before a dispatch";
    const TranslatedFunction* row = korvo::find_containing_for_dispatch(0x8C0A0010, mem);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->start, 0x0C0A0000u);
    EXPECT_EQ(korvo::cached_resume_body(0x8C0A0010), &body<1>) << "kept in 29-bit form";
    EXPECT_EQ(korvo::cached_resume_body(0x0C0A0012), nullptr) << "only for its own address";

    // A checked row's answer depends on the code in memory.
    ASSERT_NE(korvo::find_containing_for_dispatch(0x0C0A1004, mem), nullptr);
    EXPECT_EQ(korvo::cached_resume_body(0x0C0A1004), nullptr);

    korvo::set_interp_range(0x0C0A0000, 0x0C0A0004);
    EXPECT_EQ(korvo::cached_resume_body(0x0C0A0010), nullptr) << "dropped by the interpreter window";
    korvo::find_containing_for_dispatch(0x0C0A0010, mem);
    const TranslatedFunction inner[] = {{0x0C0A0010, entry<3>, nullptr, 0, 0x0C0A0018, body<3>}};
    korvo::register_translated(inner, 1);
    EXPECT_EQ(korvo::cached_resume_body(0x0C0A0010), nullptr) << "dropped by a registration";
    korvo::find_containing_for_dispatch(0x0C0A0010, mem);
    EXPECT_EQ(korvo::cached_resume_body(0x0C0A0010), nullptr) << "a row starts there now";
}

// A jump-table slot whose question found its own body goes past the
// question only while that answer stays: the registry puts the question
// back whenever a kept answer may go, and need not when one is only added.
TEST_F(Registry, AnsweredJumpSlotsAskAgainWhenAnAnswerMayGo) {
    const TranslatedFunction rows[] = {
        {0x0C0B0000, entry<1>, nullptr, 0, 0x0C0B0020, body<1>},
        {0x0C0B1FF0, entry<2>, nullptr, 0, 0x0C0B2020, body<2>},
    };
    korvo::register_translated(rows, 2);
    int asking = 0, answered = 0;
    void* slot = &asking;
    EXPECT_FALSE(korvo::answer_jump_slot(&slot, 0x0C0B0010, body<1>, &asking, &answered)) << "nothing kept yet";
    korvo::find_containing_for_dispatch(0x0C0B0010, mem);
    EXPECT_FALSE(korvo::answer_jump_slot(&slot, 0x0C0B0010, body<2>, &asking, &answered)) << "another body";
    EXPECT_EQ(slot, &asking);

    // 0x0C0B2010 lies 8 KB past 0x0C0B0010 and shares its slot.
    struct Step {
        const char* what;
        void (*change)(korvo::Memory&);
        bool asks_again;
    };
    const Step steps[] = {
        {"another address's empty slot filled",
         [](korvo::Memory& m) { korvo::find_containing_for_dispatch(0x0C0B0012, m); }, false},
        {"the same answer again", [](korvo::Memory& m) { korvo::find_containing_for_dispatch(0x8C0B0010, m); }, false},
        {"the slot given to another address",
         [](korvo::Memory& m) { korvo::find_containing_for_dispatch(0x0C0B2010, m); }, true},
        {"the interpreter's window set", [](korvo::Memory&) { korvo::set_interp_range(0x0C0B0100, 0x0C0B0104); },
         true},
        {"the interpreter's functions set", [](korvo::Memory&) { korvo::set_interp_functions({}); }, true},
        {"a registration", [](korvo::Memory&) { korvo::register_translated(nullptr, 0); }, true},
    };
    for (const Step& step : steps) {
        if (slot != &answered) {
            korvo::find_containing_for_dispatch(0x0C0B0010, mem);
            ASSERT_TRUE(korvo::answer_jump_slot(&slot, 0x0C0B0010, body<1>, &asking, &answered)) << step.what;
        }
        ASSERT_EQ(slot, &answered);
        step.change(mem);
        EXPECT_EQ(slot, step.asks_again ? static_cast<void*>(&asking) : &answered) << step.what;
    }
    // A slot put back is forgotten: a later change leaves what it holds then.
    slot = &answered;
    korvo::set_interp_range(0, 0);
    EXPECT_EQ(slot, &answered);
}

}  // namespace
