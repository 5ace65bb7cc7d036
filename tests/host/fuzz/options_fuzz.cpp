// libFuzzer target of the host's command line: the input, split at zero
// bytes, is the argument list, parsed with the frontend's options offered
// as the program offers them; the same bytes are also read as a --press
// script. Neither may fail, and what they accept keeps its limits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/settings.h"
#include "fuzz/frontend_options.h"
#include "host/options.h"
#include "host/press_script.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::FILE* sink() {
    static std::FILE* file = std::fopen("/dev/null", "w");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"korvo"};
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    vantrel::frontend::Settings settings;
    korvo::fuzz::FrontendOptions frontend(settings);
    korvo::host::Options options;
    const auto outcome = korvo::host::parse_options(static_cast<int>(args.size()), argv.data(), {&frontend}, options,
                                                    sink(), sink());
    if (outcome == korvo::host::ParseOutcome::kRun) {
        check(!options.config.empty());
        check(options.scale >= 1 && options.scale <= 8);
        check(korvo::host::render_aspect_ok(options.render_aspect));
        check(options.rumble >= 0 && options.rumble <= 100);
        check(options.volume >= 0 && options.volume <= 100);
    }

    const std::vector<korvo::host::PressStep> steps = korvo::host::parse_press(text, sink());
    for (const korvo::host::PressStep& step : steps) {
        bool active = false;
        korvo::host::press_state(steps, step.start, active);
        check(active || step.count == 0);
    }
    int64_t ns = 0;
    if (korvo::host::read_sync_ms(text.c_str(), ns)) check(ns >= 0 && ns <= 1'000'000'000);
    return 0;
}
