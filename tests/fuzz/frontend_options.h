// The frontend's options as the host's parser meets them: the calls the
// frontend's extension makes, on a settings store the caller owns (the
// extension itself comes with the window, the overlay and a process-wide
// store).
#pragma once

#include "frontend/arguments.h"
#include "frontend/settings.h"
#include "host/extension.h"

namespace korvo::fuzz {

class FrontendOptions final : public host::Extension {
public:
    explicit FrontendOptions(vantrel::frontend::Settings& settings) : settings(settings) {}
    const char* name() const override { return "vantrel"; }
    int parse_option(int index, int argc, char** argv) override {
        return vantrel::frontend::parse_frontend_option(index, argc, argv, settings, save_settings);
    }

    vantrel::frontend::Settings& settings;
    bool save_settings = false;
};

}  // namespace korvo::fuzz
