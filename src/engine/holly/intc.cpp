#include "engine/holly/intc.h"

#include "engine/sh4/intc.h"

namespace korvo::holly {

void Intc::reset() {
    istnrm = istext = isterr = 0;
    iml2nrm = iml2ext = iml2err = 0;
    iml4nrm = iml4ext = iml4err = 0;
    iml6nrm = iml6ext = iml6err = 0;
    update_irl();
}

uint32_t& Intc::status_word(uint32_t bit) {
    if (bit < 32) return istnrm;
    if (bit < 64) return istext;
    return isterr;
}

void Intc::raise(uint32_t bit) {
    status_word(bit) |= 1u << (bit % 32);
    update_irl();
}

void Intc::clear(uint32_t bit) {
    status_word(bit) &= ~(1u << (bit % 32));
    update_irl();
}

bool Intc::test(uint32_t bit) const {
    const uint32_t word = bit < 32 ? istnrm : bit < 64 ? istext : isterr;
    return (word >> (bit % 32)) & 1;
}

void Intc::update_irl() {
    const auto asserted = [this](uint32_t nrm, uint32_t ext, uint32_t err) {
        return ((istnrm & nrm) | (istext & ext) | (isterr & err)) != 0;
    };
    cpu_intc.set_pending(sh4::Intc::kIrl6, asserted(iml6nrm, iml6ext, iml6err));
    cpu_intc.set_pending(sh4::Intc::kIrl4, asserted(iml4nrm, iml4ext, iml4err));
    cpu_intc.set_pending(sh4::Intc::kIrl2, asserted(iml2nrm, iml2ext, iml2err));
}

uint32_t* Intc::reg(uint32_t addr) {
    switch (addr) {
        case kIstnrm: return &istnrm;
        case kIstext: return &istext;
        case kIsterr: return &isterr;
        case kIml2nrm: return &iml2nrm;
        case kIml2ext: return &iml2ext;
        case kIml2err: return &iml2err;
        case kIml4nrm: return &iml4nrm;
        case kIml4ext: return &iml4ext;
        case kIml4err: return &iml4err;
        case kIml6nrm: return &iml6nrm;
        case kIml6ext: return &iml6ext;
        case kIml6err: return &iml6err;
        default: return nullptr;
    }
}

uint32_t Intc::read(uint32_t addr, uint32_t) {
    if (addr == kIstnrm) {
        return (istnrm & kIstnrmStored) | (istext ? kExtSummary : 0) |
               (isterr ? kErrSummary : 0);
    }
    const uint32_t* r = reg(addr);
    return r ? *r : 0;
}

void Intc::write(uint32_t addr, uint32_t value, uint32_t) {
    uint32_t* r = reg(addr);
    if (!r) return;
    if (addr == kIstnrm || addr == kIsterr) {
        *r &= ~value;  // write one to clear
    } else if (addr != kIstext) {
        *r = value;  // ISTEXT follows its devices only
    }
    update_irl();
}

}  // namespace korvo::holly
