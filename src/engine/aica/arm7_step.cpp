#include "engine/aica/arm7.h"

namespace korvo::aica {

void Arm7::step() {
    pc += 4;
    cycle_budget += 6;
    undefined_instruction();
}

}  // namespace korvo::aica
