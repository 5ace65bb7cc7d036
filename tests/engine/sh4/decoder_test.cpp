/*
 * Checks the instruction decoder from three sides: a table of chosen words with their expected
 * fields and text, properties that must hold over all 65536 words, and a comparison with the
 * binutils disassembler. decode turns a word into an Instruction without knowing its address;
 * disassemble and pc_relative_target receive the address separately, so PC-relative results depend
 * on both.
 */
#include "engine/sh4/decoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace korvo::sh4 {
namespace {

// A multiple of 4, so the alignment step of long PC-relative loads changes nothing in the table.
constexpr uint32_t kBase = 0x8C010000;

// imm is the field from the word, sign-extended where the instruction calls for it but not scaled;
// scaling shows only in the text. For 0xD102, imm is 2 and the text shows 0x8C010000 + 4 + 2 * 4 =
// 0x8c01000c.
struct DecodeCase {
    uint16_t word;
    Op op;
    int n, m, imm, bank, flags;
    const char* text;  // at kBase
};

TEST(Decoder, DecodesTableOfWords) {
    // Fields an instruction does not use must be 0, and so must those of invalid words. Branches
    // show the sign: 0xA800 has imm -2048, so its target is 0x8C010000 + 4 - 4096 = 0x8c00f004.
    // Two-register floating-point forms keep the register number, not the vector number, so fv8
    // gives n = 8.
    const DecodeCase cases[] = {
        {0xE3FF, kOpMovImm, 3, 0, -1, 0, 0, "mov #-1,r3"},
        {0xD102, kOpMovlPc, 1, 0, 2, 0, 0, "mov.l 0x8c01000c,r1"},
        {0xAFFE, kOpBra, 0, 0, -2, 0, 0, "bra 0x8c010000"},
        {0xA800, kOpBra, 0, 0, -2048, 0, 0, "bra 0x8c00f004"},
        {0xC50A, kOpMovwLoadGbr, 0, 0, 10, 0, 0, "mov.w @(20,gbr),r0"},
        {0x0000, kOpInvalid, 0, 0, 0, 0, 0, ".word 0x0000"},
        {0xFFFF, kOpInvalid, 0, 0, 0, 0, 0, ".word 0xffff"},
        {0xFFFD, kOpInvalid, 0, 0, 0, 0, 0, ".word 0xfffd"},
        {0x8A05, kOpInvalid, 0, 0, 0, 0, 0, ".word 0x8a05"},
        {0x8905, kOpBt, 0, 0, 5, 0, 0, "bt 0x8c01000e"},
        {0xF1FD, kOpFtrv, 0, 0, 0, 0, 0, "ftrv xmtrx,fv0"},
        {0xF0FD, kOpFsca, 0, 0, 0, 0, 0, "fsca fpul,dr0"},
        {0xF7FD, kOpInvalid, 0, 0, 0, 0, 0, ".word 0xf7fd"},
        {0xF3FD, kOpFschg, 0, 0, 0, 0, 0, "fschg"},
        {0xFBFD, kOpFrchg, 0, 0, 0, 0, 0, "frchg"},
        {0x403A, kOpLdcSgr, 0, 0, 0, 0, kRowUnimplemented, "ldc r0,sgr"},
        {0x4136, kOpLdclSgr, 0, 1, 0, 0, kRowUnimplemented, "ldc.l @r1+,sgr"},
        {0x4E8E, kOpLdcBank, 0, 14, 0, 0, 0, "ldc r14,r0_bank"},
        {0x03F2, kOpStcBank, 3, 0, 0, 7, 0, "stc r7_bank,r3"},
        {0xF9ED, kOpFipr, 8, 4, 0, 0, 0, "fipr fv4,fv8"},
        {0xFDFD, kOpFtrv, 12, 0, 0, 0, 0, "ftrv xmtrx,fv12"},
        {0xF2BD, kOpFcnvds, 2, 0, 0, 0, 0, "fcnvds dr2,fpul"},
        {0xF3BD, kOpInvalid, 0, 0, 0, 0, 0, ".word 0xf3bd"},
        {0xF12E, kOpFmac, 1, 2, 0, 0, 0, "fmac fr0,fr2,fr1"},
        {0x8123, kOpMovwStoreDisp, 0, 2, 3, 0, 0, "mov.w r0,@(6,r2)"},
        {0x1234, kOpMovlStoreDisp, 2, 3, 4, 0, 0, "mov.l r3,@(16,r2)"},
        {0xC9FF, kOpAndImm, 0, 0, 255, 0, 0, "and #255,r0"},
        {0x88FF, kOpCmpEqImm, 0, 0, -1, 0, 0, "cmp/eq #-1,r0"},
        {0xC3FF, kOpTrapa, 0, 0, 255, 0, 0, "trapa #255"},
        {0xC7FF, kOpMova, 0, 0, 255, 0, 0, "mova 0x8c010400,r0"},
        {0x0D23, kOpBraf, 0, 13, 0, 0, 0, "braf r13"},
        {0x4E2B, kOpJmp, 0, 14, 0, 0, 0, "jmp @r14"},
        {0x000B, kOpRts, 0, 0, 0, 0, 0, "rts"},
        {0x4F22, kOpStslPr, 15, 0, 0, 0, 0, "sts.l pr,@-r15"},
        {0x4F66, kOpLdslFpscr, 0, 15, 0, 0, 0, "lds.l @r15+,fpscr"},
        {0x01C3, kOpMovca, 1, 0, 0, 0, 0, "movca.l r0,@r1"},
    };
    for (const DecodeCase& c : cases) {
        // Adds the expected text to any failure below, which otherwise would not say which word it
        // was.
        SCOPED_TRACE(c.text);
        const Instruction insn = decode(c.word);
        EXPECT_EQ(insn.op, c.op);
        EXPECT_EQ(insn.opcode, c.word);
        EXPECT_EQ(insn.n, c.n);
        EXPECT_EQ(insn.m, c.m);
        EXPECT_EQ(insn.imm, c.imm);
        EXPECT_EQ(insn.bank, c.bank);
        EXPECT_EQ(insn.flags, c.flags);
        EXPECT_EQ(disassemble(insn, kBase), c.text);
    }
}

TEST(Decoder, RowsAreDisjointAndCoverTheDocumentedWordCount) {
    const auto rows = decode_rows();
    ASSERT_EQ(rows.size(), 211u);
    // One slot per operation from 1 to 211, plus slot 0 for invalid words.
    std::array<int, 212> words_per_op{};
    int instructions = 0;
    // The counter is wider than 16 bits because a uint16_t would wrap after 0xFFFF and never end
    // the loop.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        int matches = 0;
        for (const DecodeRow& row : rows) matches += (word & row.mask) == row.match;
        // With no word matching two rows, the order of the rows cannot change what a word decodes
        // to.
        ASSERT_LE(matches, 1) << std::hex << word;
        const Instruction insn = decode(static_cast<uint16_t>(word));
        // Also guards the array index used below.
        ASSERT_LE(insn.op, 211);
        // Ties decode to the table in both directions: a word with a matching row must decode, and
        // one without must be invalid.
        ASSERT_EQ(matches, insn.op != kOpInvalid ? 1 : 0) << std::hex << word;
        words_per_op[insn.op]++;
        instructions += insn.op != kOpInvalid;
    }
    // The other 6503 of the 65536 words are invalid.
    EXPECT_EQ(instructions, 59033);
    // An operation without a single word would be a row that can never be reached.
    for (int op = 1; op <= 211; ++op) EXPECT_GT(words_per_op[op], 0) << op;
}

TEST(Decoder, DelaySlotsAndPcRelativeTargets) {
    // Goes through every operation, so the plain conditional branches, which have no delay slot,
    // are checked as well as the ten that do.
    for (int op = 0; op <= 211; ++op) {
        const bool expected = op == kOpBfs || op == kOpBts || op == kOpBra || op == kOpBraf ||
                              op == kOpBsr || op == kOpBsrf || op == kOpJmp || op == kOpJsr ||
                              op == kOpRts || op == kOpRte;
        EXPECT_EQ(has_delay_slot(static_cast<Op>(op)), expected) << op;
    }
    // Long loads round the pc down to a multiple of 4 first: 0x8C010002 becomes 0x8C010000, then 4
    // + 1 * 4 gives 0x8C010008.
    EXPECT_EQ(decode(0xD101).pc_relative_target(0x8C010002), 0x8C010008u);
    EXPECT_EQ(decode(0x8BFE).pc_relative_target(0x8C010000), 0x8C010000u);
    // Word loads do not round: 0x8C010002 + 4 + 1 * 2 is the same 0x8C010008.
    EXPECT_EQ(decode(0x9001).pc_relative_target(0x8C010002), 0x8C010008u);
    // The target depends on a register, so none can be computed and the result is 0.
    EXPECT_EQ(decode(0x0123).pc_relative_target(0x8C010000), 0u);  // BRAF
    // Here 0 is a real target, so a caller cannot tell from the value alone that an instruction
    // has none.
    EXPECT_EQ(decode(0xAFFE).pc_relative_target(0x00000000), 0x00000000u);
    EXPECT_EQ(decode(0xA800).pc_relative_target(0x00000000), 0xFFFFF004u);  // wraps
    // One past the last operation, which must give a placeholder instead of reading beyond the
    // names.
    EXPECT_EQ(mnemonic(212), "?");
    EXPECT_EQ(mnemonic(kOpBfs), "bf.s");
}

// Every word through the binutils disassembler, which must agree with ours on
// which words are instructions and on every operand.
TEST(Decoder, AgreesWithBinutilsOnEveryWord) {
    if (std::string(KORVO_SH4_OBJDUMP).empty()) GTEST_SKIP() << "sh4-linux-gnu-objdump not found";
    const auto dir = std::filesystem::temp_directory_path() / "korvo_decoder_test";
    std::filesystem::create_directories(dir);
    // The process id keeps test runs at the same time from overwriting each other's file.
    const auto bin = dir / ("words_" + std::to_string(::getpid()) + ".bin");
    {
        // The enclosing block closes the stream, so all the bytes are on disk before the
        // disassembler opens the file.
        std::ofstream out(bin, std::ios::binary);
        for (uint32_t word = 0; word <= 0xFFFF; ++word) {
            // Low byte first, to match the -EL option below.
            const char bytes[2] = {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
            out.write(bytes, 2);
        }
    }
    // The start address must equal the one used for our own text further down, or the printed
    // branch targets would differ.
    const std::string command = std::string(KORVO_SH4_OBJDUMP) +
                                " -D -b binary -m sh4 -EL --adjust-vma=0x8c010000 " +
                                bin.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<uint32_t, std::string> theirs;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        unsigned addr = 0;
        char colon = 0;
        // Keeps only lines that begin with a hexadecimal address and a colon. A heading such as
        // "Disassembly" does parse as the number D, but the next character is not a colon.
        if (std::sscanf(line, "%x%c", &addr, &colon) != 2 || colon != ':') continue;
        // "addr:\tbytes \tmnemonic\toperands\t! comment": keep mnemonic and
        // operands, joined by one space.
        std::string text(line);
        const auto first_tab = text.find('\t');
        const auto second_tab = text.find('\t', first_tab + 1);
        // Without a second tab there is no instruction text after the bytes.
        if (second_tab == std::string::npos) continue;
        text = text.substr(second_tab + 1);
        if (const auto bang = text.find('!'); bang != std::string::npos) text.resize(bang);
        for (char& c : text) {
            if (c == '\t') c = ' ';
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
        // Keyed by address, so a skipped line cannot shift the words that follow it.
        theirs[addr] = text;
    }
    ::pclose(pipe);
    std::filesystem::remove(bin);
    // Has to hold before the comparison, because looking up a missing address in the map would
    // quietly create an empty text.
    ASSERT_EQ(theirs.size(), 65536u);
    int mismatches = 0;
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        // Each word takes two bytes, so word 0x0003 stands at 0x8C010006.
        const uint32_t pc = 0x8C010000 + 2 * word;
        const std::string ours = disassemble(decode(static_cast<uint16_t>(word)), pc);
        // Counts every mismatch but prints only the first 20, so a broad error does not flood the
        // output.
        if (ours != theirs[pc] && ++mismatches <= 20) {
            ADD_FAILURE() << std::hex << "word 0x" << word << ": ours '" << ours
                          << "', binutils '" << theirs[pc] << "'";
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace korvo::sh4
