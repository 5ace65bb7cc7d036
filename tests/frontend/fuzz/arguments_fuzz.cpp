// libFuzzer target of the frontend's argument preparation: the settings file
// and the player's arguments become the host's argument list, which the
// host's parser then reads with the frontend's options offered.
//
// Input: a flag byte (bit 0: a port with widescreen, interpolation and
// default bindings is registered; bit 1: there is a launcher, bits 2-3 its
// answer; bit 4: VANTREL_NO_LAUNCHER=1; bit 5: VANTREL_SETTINGS names a file;
// bit 6: the game configuration lies beside the program), then the arguments
// split at zero bytes, up to a 0xFF byte after which comes the settings
// file's text. Every path the run uses lies in this process's scratch
// folder: inputs holding '/' or '\' are not run, and the settings folder is
// the scratch folder whenever the port would write its bindings file there.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/arguments.h"
#include "frontend/aspect.h"
#include "frontend/port_descriptor.h"
#include "frontend/settings.h"
#include "fuzz/check.h"
#include "fuzz/frontend_options.h"
#include "fuzz/scratch_folder.h"
#include "host/options.h"

namespace {

namespace fs = std::filesystem;
using vantrel::frontend::Settings;

using korvo::fuzz::check;

float widen(korvo::System&, float aspect) { return aspect; }

const vantrel::frontend::PortDescriptor kPort = {
    "fuzzport", "Fuzz Port", 2, widen, 1, 2.4f, nullptr, {}, 1, "# bindings\n", nullptr, nullptr,
};

const korvo::fuzz::ScratchFolder& scratch() {
    static const korvo::fuzz::ScratchFolder folder("arguments-fuzz");
    return folder;
}

std::FILE* sink() {
    static std::FILE* file = std::fopen("/dev/null", "w");
    return file;
}

void write_file(const fs::path& path, std::string_view text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (rest.find_first_of("/\\") != std::string_view::npos) return 0;
    const size_t split = rest.find('\xFF');
    const std::string_view settings_text = split == std::string_view::npos ? "" : rest.substr(split + 1);
    rest = rest.substr(0, split);

    const fs::path& folder = scratch().path();
    const bool with_port = (flags & 1) != 0;
    std::vector<std::string> args{(folder / "korvo").string()};
    const fs::path own_settings = folder / "settings.ini";
    // The bindings file goes beside the settings file: keep that in here.
    if (with_port) {
        args.push_back("--settings");
        args.push_back(own_settings.string());
    }
    if (!rest.empty()) {
        size_t start = 0;
        for (size_t i = 0; i <= rest.size(); ++i) {
            if (i == rest.size() || rest[i] == '\0') {
                args.emplace_back(rest.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    const std::string id = with_port ? kPort.id : "vantrel";
    write_file(own_settings, settings_text);
    write_file(folder / "vantrel" / id / "settings.ini", settings_text);
    if ((flags & 0x40) != 0) write_file(folder / (id + ".toml"), "");
    const std::string env_settings = (folder / "env.ini").string();
    if ((flags & 0x20) != 0) write_file(env_settings, settings_text);
    const std::string appdata = folder.string();

    Settings settings;
    vantrel::frontend::ArgumentContext context;
    context.settings = &settings;
    context.port = with_port ? &kPort : nullptr;
    context.exe_dir = folder;
    context.getenv = [&](const char* name) -> const char* {
        const std::string_view n(name);
        if (n == "APPDATA") return appdata.c_str();
        if (n == "VANTREL_NO_LAUNCHER") return (flags & 0x10) != 0 ? "1" : nullptr;
        if (n == "VANTREL_SETTINGS") return (flags & 0x20) != 0 ? env_settings.c_str() : nullptr;
        return nullptr;
    };
    if ((flags & 2) != 0) {
        const int answer = (flags >> 2) & 3;
        context.run_launcher = [answer](const vantrel::frontend::LauncherOptions& options, std::string* error) {
            check(options.settings != nullptr && options.width >= 640 && options.width <= 7680 &&
                  options.height >= 360 && options.height <= 4320);
            if (answer == 2) *error = "no window";
            return answer == 3 ? 0 : answer;
        };
    }

    const vantrel::frontend::PreparedArguments prepared = vantrel::frontend::prepare_arguments(args, context);
    if (!prepared.exit_code) {
        check(prepared.fixed_aspect >= 0 && !std::isnan(prepared.fixed_aspect));
        const float widest = with_port ? kPort.max_aspect : vantrel::frontend::kFourThirds;
        check(prepared.picture_aspect >= vantrel::frontend::kFourThirds && prepared.picture_aspect <= widest);

        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        korvo::fuzz::FrontendOptions frontend(settings);
        korvo::host::Options options;
        const auto outcome = korvo::host::parse_options(static_cast<int>(args.size()), argv.data(), {&frontend},
                                                        options, sink(), sink());
        if (outcome == korvo::host::ParseOutcome::kRun) {
            check(options.scale >= 1 && options.scale <= 8);
            check(options.rumble >= 0 && options.rumble <= 100);
            check(options.volume >= 0 && options.volume <= 100);
        }
    }
    scratch().clear();
    return 0;
}
