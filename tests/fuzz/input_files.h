// A folder tree described by a fuzz input, made on disk. The input is a run
// of records:
//   kind (1 byte): 0 a file, 1 a folder, 2 a symbolic link
//   name length (1 byte), name ('/'-separated; empty, "." and ".."
//     components are dropped, so nothing lands outside the tree)
//   offset (3 bytes, low first), content length (2 bytes, low first), content
// A file record writes its content at the offset, so a large sparse file
// (a track of mostly zeros) takes a small input; records naming the same
// file add to it. A link's content names another record of the tree (it may
// also be a folder above the link, making a loop).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvo::fuzz {

struct InputFile {
    uint8_t kind = 0;
    std::filesystem::path name;  // relative, never empty
    uint32_t offset = 0;
    std::string_view content;
};

constexpr uint8_t kInputFile = 0;
constexpr uint8_t kInputFolder = 1;
constexpr uint8_t kInputLink = 2;

// The name as a relative path of plain components; empty when none is left.
inline std::filesystem::path plain_relative(std::string_view name) {
    std::filesystem::path out;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        std::string part(name.substr(0, slash));
        name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
        for (char& c : part) {
            if (c == '\0') c = '_';
        }
        if (part.empty() || part == "." || part == "..") continue;
        out /= part;
    }
    return out;
}

// Reads records from the front of data until it ends or `max` are read;
// data is left at what follows them.
inline std::vector<InputFile> read_input_files(std::string_view& data, size_t max) {
    std::vector<InputFile> files;
    while (files.size() < max && data.size() >= 2) {
        const auto byte = [&data](size_t i) { return static_cast<uint8_t>(data[i]); };
        const size_t name_length = byte(1);
        if (data.size() < 2 + name_length + 5) break;
        InputFile f;
        f.kind = byte(0) % 3;
        f.name = plain_relative(data.substr(2, name_length));
        const size_t at = 2 + name_length;
        f.offset = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16;
        const size_t length = byte(at + 3) | byte(at + 4) << 8;
        data.remove_prefix(at + 5);
        f.content = data.substr(0, length);
        data.remove_prefix(f.content.size());
        if (!f.name.empty()) files.push_back(f);
    }
    return files;
}

// Makes the records under root; what cannot be made (a file where a folder
// is, say) is left out, as a damaged tree would lack it.
inline void make_input_files(const std::filesystem::path& root, const std::vector<InputFile>& files) {
    namespace fs = std::filesystem;
    for (const InputFile& f : files) {
        const fs::path path = root / f.name;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        switch (f.kind) {
            case kInputFile: {
                if (!fs::exists(path, ec)) std::ofstream(path, std::ios::binary);
                std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
                if (out.seekp(f.offset)) out.write(f.content.data(), static_cast<std::streamsize>(f.content.size()));
                break;
            }
            case kInputFolder: fs::create_directories(path, ec); break;
            default: {
                // A link target relative to the link's own folder, so that it
                // stays inside the tree however the tree is moved.
                const fs::path target = plain_relative(f.content);
                const fs::path relative = (root / target).lexically_relative(path.parent_path());
                fs::create_symlink(relative.empty() ? fs::path(".") : relative, path, ec);
                break;
            }
        }
    }
}

}  // namespace korvo::fuzz
