#include "emitter/image_writer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

#include "emitter/function_printer.h"
#include "emitter/instruction_printer.h"

namespace korvo::emitter {
namespace {

bool write_if_changed(const std::filesystem::path& path, const std::string& text, std::string& error) {
    {
        std::ifstream old(path, std::ios::binary);
        if (old) {
            const std::string current((std::istreambuf_iterator<char>(old)), std::istreambuf_iterator<char>());
            if (current == text) return true;
        }
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string banner(const WriteOptions& options) {
    return "// Translated from " + options.source_name + " by korvo_emitter. Do not edit.\n";
}

size_t weight(const Function& fn) {
    size_t n = 1;
    for (const auto& [start, b] : fn.blocks) n += b.insns.size();
    return n;
}

std::string part_name(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "part_%03d.cpp", index);
    return text;
}

std::string declarations(const ImageModel& model, const WriteOptions& options) {
    std::string out = banner(options);
    out += "#pragma once\n\n#include \"generated/runtime.h\"\n\n";
    if (!options.patches.empty()) {
        out += "namespace vantrel::frontend {\n";
        std::set<std::string> names;
        for (const auto& [start, name] : options.patches) names.insert(name);
        for (const std::string& name : names) out += "void " + name + "(korvo::sh4::Context&, korvo::Memory&);\n";
        out += "}  // namespace vantrel::frontend\n\n";
    }
    out += "namespace korvo::generated {\n\n";
    for (const auto& [start, fn] : model.functions) {
        out += "void " + entry_name(start) + "(Context& ctx, Memory& mem);\n";
        out += "void " + body_name(start) + "(Context& ctx, Memory& mem, uint32_t resume);\n";
    }
    out += "\n}  // namespace korvo::generated\n";
    return out;
}

std::string row(const Function& fn, const std::string& code) {
    char text[200];
    std::snprintf(text, sizeof text, "    {0x%08xu, %s, %s, %zu, 0x%08xu, %s},\n", fn.start,
                  entry_name(fn.start).c_str(), code.empty() ? "nullptr" : code.c_str(),
                  code.empty() ? size_t{0} : static_cast<size_t>((fn.end - fn.start) / 2), fn.end,
                  body_name(fn.start).c_str());
    return text;
}

std::string tables(const ImageModel& model, const CodeImage& image, const WriteOptions& options) {
    std::string out = banner(options);
    out += "#include <iterator>\n\n#include \"decls.h\"\n\nnamespace korvo::generated {\nnamespace {\n\n";
    std::string main_rows;
    std::string relocated;
    for (const auto& [start, fn] : model.functions) {
        const Segment& segment = image.segments[fn.segment];
        std::string code;
        if (segment.checked) {
            code = "code_" + entry_name(start).substr(3);
            relocated += "const uint16_t " + code + "[] = {";
            for (uint32_t a = start; a < fn.end; a += 2) {
                char word[16];
                std::snprintf(word, sizeof word, "%s0x%04x", a == start ? "" : ", ", image.read16(fn.segment, a));
                relocated += word;
            }
            relocated += "};\n";
        }
        if (fn.segment == 0) {
            main_rows += row(fn, code);
            continue;
        }
        // Code the guest copies elsewhere: one row per function, registered
        // on its own.
        const std::string table = "relocation_row_" + entry_name(start).substr(3);
        relocated += "const TranslatedFunction " + table + "[] = {\n" + row(fn, code) + "};\n";
        relocated += "[[maybe_unused]] const bool register_relocation_row_" + entry_name(start).substr(3) +
                     " = register_table(" + table + ", 1);\n\n";
    }
    if (!main_rows.empty()) {
        out += "const TranslatedFunction main_table[] = {\n" + main_rows + "};\n";
        out += "[[maybe_unused]] const bool register_main_table = register_table(main_table, std::size(main_table));\n\n";
    }
    out += relocated;
    out += "}  // namespace\n}  // namespace korvo::generated\n";
    return out;
}

}  // namespace

bool write_image(const ImageModel& model, const CodeImage& image, const WriteOptions& options,
                 std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(options.out_dir, ec);
    if (ec) {
        error = "cannot create " + options.out_dir.string() + ": " + ec.message();
        return false;
    }
    if (!write_if_changed(options.out_dir / "decls.h", declarations(model, options), error)) return false;
    if (!write_if_changed(options.out_dir / "table.cpp", tables(model, image, options), error)) return false;

    size_t total = 0;
    for (const auto& [start, fn] : model.functions) total += weight(fn);
    const int parts = options.parts < 1 ? 1 : options.parts;
    const size_t share = total / parts + 1;
    auto it = model.functions.begin();
    for (int part = 0; part < parts; ++part) {
        std::string out = banner(options);
        out += "#include \"decls.h\"\n\nnamespace korvo::generated {\n\n";
        size_t filled = 0;
        while (it != model.functions.end() && (filled < share || part == parts - 1)) {
            const Function& fn = it->second;
            const auto patch = options.patches.find(fn.start);
            out += print_function(fn, image, patch == options.patches.end() ? std::string() : patch->second);
            filled += weight(fn);
            ++it;
        }
        out += "}  // namespace korvo::generated\n";
        if (!write_if_changed(options.out_dir / part_name(part), out, error)) return false;
    }
    return true;
}

}  // namespace korvo::emitter
