// The scratch folder that the glob and command-line targets expand in, and the patterns
// they keep to it: a fuzzed pattern must never list the rest of the file system.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../runtime/scratch_files.h"

namespace fuzz {

// Makes a few names to match (a hidden one, upper case, a folder two deep) and moves into it.
inline bool enter_glob_folder(const ScratchDir& scratch) {
    for (const char* name : {"a", "ab", "B.txt", ".hidden", "dir/c", "dir/sub/d.txt", "[x]"}) {
        const std::filesystem::path path = scratch.path(name);
        std::filesystem::create_directories(path.parent_path());
        write_host_file(path, "");
    }
    return chdir(scratch.path("").c_str()) == 0;
}

// Relative, and no component starting with a period: under glob's FM_PERIOD only a literal
// period matches there, so ".." and the folders above are out of reach. A ":" as second
// character would name a drive.
inline bool stays_in_folder(const std::string& pattern) {
    if (pattern.find(':') != std::string::npos) return false;
    bool component_start = true;
    for (char c : pattern) {
        if (component_start && (c == '.' || c == '/' || c == '\\')) return false;
        component_start = c == '/' || c == '\\';
    }
    return true;
}

}  // namespace fuzz
