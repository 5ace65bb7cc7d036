#pragma once
// The state the high-level GD-ROM driver keeps between a game's calls: one
// request at a time, its parameters, its answer and the progress of a read.

#include <cstdint>

namespace korvo::hle {

// Request states as the driver's check function reports them.
enum GdromStatus : int32_t {
    kGdromIdle = 0,
    kGdromBusy = 1,
    kGdromComplete = 2,
    kGdromFailed = -1,
};

// The drive's error code for a command it does not carry out (and for a read
// that runs off the disc).
constexpr uint32_t kGdromErrorUnsupported = 5;

struct GdromState {
    int32_t status = kGdromIdle;
    uint32_t command = 0;
    uint32_t params[4] = {};
    // What the check function hands back: error code, 0, bytes moved, 0.
    uint32_t result[4] = {};
    uint32_t request_id = 0;
    uint32_t next_request_id = 1;
    uint32_t lba = 0;          // next sector of a read
    uint32_t remaining = 0;    // sectors still to move
    uint32_t total = 0;        // sectors the read asked for
    uint32_t destination = 0;  // guest address of the next sector
    uint32_t mode[4] = {0x00000000, 0x00000E10, 0x00000019, 0x00000008};
    // Stored for the game and handed back to nobody.
    uint32_t dma_callback = 0;
    uint32_t dma_callback_arg = 0;
    uint32_t data_type[4] = {};

    // Idle, ids from 1, the default drive mode.
    void reset() { *this = GdromState{}; }
};

}  // namespace korvo::hle
