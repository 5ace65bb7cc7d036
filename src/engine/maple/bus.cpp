#include "engine/maple/bus.h"

#include <utility>

#include "engine/holly/intc.h"
#include "engine/mem/dc_memory.h"
#include "engine/scheduler.h"

namespace korvo::maple {

Bus::Bus(sched::Scheduler& scheduler, holly::Intc& holly_intc, mem::DcMemory& memory)
    : scheduler(scheduler), holly_intc(holly_intc), memory(memory) {
    event = scheduler.add("maple-dma", [this](uint64_t, uint64_t) { complete_dma(); });
}

Bus::~Bus() = default;

uint32_t Bus::read(uint32_t addr, uint32_t) {
    switch (addr & 0x1FFFFFFF) {
    case kDmaAddress: return dma_address;
    case kTriggerSelect: return trigger_select;
    case kDmaEnable: return dma_enable;
    case kDmaStart: return dma_busy;
    case kSystemControl: return system_control;
    case kProtection: return protection;
    case kByteOrder: return byte_order;
    default: return 0;
    }
}

void Bus::write(uint32_t addr, uint32_t value, uint32_t) {
    switch (addr & 0x1FFFFFFF) {
    case kDmaAddress: dma_address = value & kDmaAddressMask; break;
    case kTriggerSelect: trigger_select = value & 1; break;
    case kDmaEnable:
        dma_enable = value & 1;
        if (dma_enable == 0) dma_busy = 0;
        break;
    case kDmaStart:
        if ((value & 1) != 0 && dma_enable == 1 && dma_busy == 0) {
            dma_busy = 1;
            run_dma();
        }
        break;
    case kSystemControl: system_control = value; break;
    case kStatus:
        if ((value & 1) != 0) vblank_latch = false;
        break;
    case kProtection:
        if ((value >> 16) == kProtectionKey) protection = value & kProtectionMask;
        break;
    case kByteOrder: byte_order = value & 1; break;
    default: break;
    }
}

void Bus::attach(uint32_t port, std::unique_ptr<Device> device) { devices[port & 3] = std::move(device); }

void Bus::attach_sub_unit(uint32_t port, uint32_t unit, std::unique_ptr<Device> device) {
    if (unit < kSubUnits) sub_units[port & 3][unit] = std::move(device);
}

void Bus::vblank() {
    if (dma_enable == 0) return;
    if (trigger_select != 1) {
        vblank_latch = false;
        return;
    }
    if (vblank_latch) return;
    dma_busy = 1;
    run_dma();
    if ((system_control & kVblankSingleShot) != 0) vblank_latch = true;
}

uint32_t Bus::guest_word(uint32_t value) const { return byte_order == 0 ? __builtin_bswap32(value) : value; }

Device* Bus::addressed(uint32_t port, uint32_t recipient, uint32_t* answering) const {
    if ((recipient & kMainDeviceBit) != 0) {
        Device* device = devices[port].get();
        uint32_t present = 0;
        for (uint32_t unit = 0; unit < kSubUnits; ++unit) {
            if (sub_units[port][unit]) present |= 1u << unit;
        }
        *answering = recipient | present;
        return device;
    }
    for (uint32_t unit = 0; unit < kSubUnits; ++unit) {
        if ((recipient & (1u << unit)) != 0) {
            *answering = recipient;
            return sub_units[port][unit].get();
        }
    }
    return nullptr;
}

uint64_t Bus::walk_frame(uint32_t at, uint32_t control, uint32_t second, std::vector<PendingReply>& replies) {
    const uint32_t n = control & 0xFF;
    const uint32_t port = (control >> 16) & 3;
    const uint32_t reply_address = second & kReplyAddressMask;
    const uint32_t header = guest_word(memory.read32(at + 8));
    std::vector<uint32_t> data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = guest_word(memory.read32(at + 12 + 4 * i));

    const uint32_t recipient = (header >> 8) & 0xFF;
    const uint32_t sender = (header >> 16) & 0xFF;
    frames += 1;
    frames_by_recipient[recipient] += 1;
    frames_by_command[header & 0xFF] += 1;

    uint32_t answering = 0;
    Device* device = addressed(port, recipient, &answering);
    if (device == nullptr) {
        empty_frames += 1;
        replies.push_back({reply_address, {kNoDeviceReply}});
        return 0;
    }
    std::vector<uint8_t> bytes;
    const uint8_t code = device->handle(header, data, bytes);
    // Whole words only: a partial last word never reaches the guest.
    const size_t count = bytes.size() / 4;
    PendingReply reply{reply_address, {}};
    reply.words.reserve(count + 1);
    reply.words.push_back(guest_word(static_cast<uint32_t>(code) | sender << 8 | answering << 16 |
                                     static_cast<uint32_t>(count & 0xFF) << 24));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes.data() + 4 * i;
        reply.words.push_back(guest_word(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                         uint32_t{b[3]} << 24));
    }
    const uint64_t bits = 8 * 4 * uint64_t{reply.words.size()} + kReplyOverheadBits;
    replies.push_back(std::move(reply));
    return bits;
}

void Bus::run_dma() {
    if (dma_busy != 1 || dma_enable != 1) return;
    transfers += 1;
    pending_replies.clear();
    uint64_t send_bits = 0;
    uint64_t reply_bits = 0;
    // The replies gather in a local list: reading the descriptors may reach
    // device registers, and so run due events, this bus's completion among them.
    std::vector<PendingReply> replies;
    uint32_t at = dma_address;
    for (uint32_t i = 0; i < kMaxDescriptors; ++i) {
        const uint32_t control = memory.read32(at);
        const uint32_t second = memory.read32(at + 4);
        if (((control >> 8) & 7) != 0) {
            send_bits += kSkipBits;
            at += 4;
        } else {
            const uint32_t n = control & 0xFF;
            reply_bits += walk_frame(at, control, second, replies);
            send_bits += 32 * uint64_t{n} + kFrameOverheadBits;
            at += 12 + 4 * n;
        }
        if ((control & kLastDescriptor) != 0) break;
    }
    pending_replies = std::move(replies);
    uint64_t delay = send_bits * kCpuHz / kSendBitsPerSecond + ((reply_bits * kCpuHz) >> 5) / kReplyDivisor;
    if (delay == 0) delay = 1;
    scheduler.schedule(event, delay);
}

void Bus::complete_dma() {
    // Taken out first: a reply word may land on this bus's own registers and
    // start the next walk while these are still being written.
    std::vector<PendingReply> replies = std::move(pending_replies);
    pending_replies.clear();
    const uint64_t walks_before = transfers;
    if (dma_enable == 1) {
        for (const PendingReply& reply : replies) {
            if (reply.address == 0) continue;
            uint32_t at = reply.address;
            for (uint32_t word : reply.words) {
                memory.write32(at, word);
                at += 4;
            }
        }
        holly_intc.raise(holly::irq::kMapleDmaDone);
    }
    // A walk started by those writes is in flight now and keeps its busy flag.
    if (transfers == walks_before) dma_busy = 0;
}

}  // namespace korvo::maple
