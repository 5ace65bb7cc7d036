#pragma once
// One scenario on a translated and on an interpreted machine, which must
// end alike; the checks then look at the translated one.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "layer_machine.h"

namespace korvo::test {

// Runs `scenario` on both machines, expects them to agree and returns the
// translated one.
inline std::unique_ptr<LayerMachine> run_both(const std::function<void(LayerMachine&)>& scenario) {
    auto translated = std::make_unique<LayerMachine>(Runner::kTranslated);
    scenario(*translated);
    LayerMachine interpreted(Runner::kInterpreted);
    scenario(interpreted);
    EXPECT_EQ(compare_machines(*translated, interpreted), "");
    return translated;
}

// Installs the layer in the given mode, with the program's exception stack.
inline void install(LayerMachine& m, uint32_t mode) {
    m.set_word(layer::kModeWord, mode);
    m.call(layer::kStart);
}

}  // namespace korvo::test
