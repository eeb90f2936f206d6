// The scratch folder that the glob and command-line targets expand in, and the patterns
// they keep to it: a fuzzed pattern must never list the rest of the file system.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../runtime/scratch_files.h"

namespace fuzz {

// A few names to match (a hidden one, upper case, a folder two deep), made once.
inline const ScratchDir& glob_folder() {
    static const ScratchDir scratch;
    static const bool filled = [] {
        for (const char* name : {"a", "ab", "B.txt", ".hidden", "dir/c", "dir/sub/d.txt", "[x]"}) {
            const std::filesystem::path path = scratch.path(name);
            std::filesystem::create_directories(path.parent_path());
            write_host_file(path, "");
        }
        return true;
    }();
    (void)filled;
    return scratch;
}

// The glob folder as the current one for one input; the fuzzer's own relative paths (the
// corpus) need the old one back.
class InGlobFolder {
public:
    InGlobFolder() : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
        if (previous_ < 0 || chdir(glob_folder().path("").c_str()) != 0) std::abort();
    }
    ~InGlobFolder() {
        if (fchdir(previous_) != 0) std::abort();
        close(previous_);
    }
    InGlobFolder(const InGlobFolder&) = delete;
    InGlobFolder& operator=(const InGlobFolder&) = delete;

private:
    int previous_;
};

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
