#pragma once
// The read of a jump table's entry. Its index is known only at run time,
// but the table's extent is known here (the entries the explorer read), so
// one test of the whole table, made where the function starts, decides
// whether a read that lands inside it may go straight to the RAM block;
// a read outside it, or any read of a table that failed the test, takes
// the usual sequence.

#include <cstdint>
#include <optional>
#include <string>

#include "emitter/code_image.h"
#include "emitter/function_model.h"

namespace korvo::emitter {

struct TableRead {
    uint32_t at = 0;    // the load instruction
    uint32_t base = 0;  // the table's address as the code computes it
    uint32_t span = 0;  // bytes of the entries read
    unsigned size = 0;  // bytes per entry
};

// The load whose entry b's JMP or BRAF goes through, when b ends in a jump
// through a table the explorer read.
std::optional<TableRead> find_table_read(const Function& fn, const Block& b, const CodeImage& image);

// The local holding the number of offsets from the table's start at which
// a read stays inside the table and the RAM block (0 when the table failed
// its test), and its declaration for the function's start.
std::string table_bound_name(const TableRead& read);
std::string table_bound_declaration(const TableRead& read);

}  // namespace korvo::emitter
