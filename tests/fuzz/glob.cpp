// glob on a fuzzed pattern in a scratch folder. Input: a flags byte, then the pattern.
// The list ends in a null, names are existing files in order (unless GL_NOCHECK or
// GL_NOSORT), a miss lists nothing, and globfree takes it all back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "glob_files.h"
#include "rt/glob.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Under GL_NOCHECK a path is listed without a look when no wildcard follows its last listing.
void check_list(const rt::GlobList& list, int flags, int result) {
    require(list.entries[list.count] == nullptr);
    if (result == rt::GL_NOMATCH) require(list.count == 0);
    for (size_t i = 0; i < list.count; ++i) {
        const char* name = list.entries[i];
        require(name != nullptr);
        if (!(flags & rt::GL_NOCHECK)) require(std::filesystem::exists(name));
        if (i > 0 && !(flags & rt::GL_NOSORT)) require(std::strcmp(list.entries[i - 1], name) <= 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int flags = data[0] & (rt::GL_ERR | rt::GL_NOSORT | rt::GL_NOCHECK | rt::GL_NOESCAPE);
    const std::string pattern = std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str();
    if (!fuzz::stays_in_folder(pattern)) return 0;
    const fuzz::InGlobFolder here;

    rt::GlobList list{};
    const int result = rt::glob(pattern.c_str(), flags, nullptr, &list);
    require(result == 0 || result == rt::GL_NOMATCH || result == rt::GL_ABORTED);
    if (list.base) check_list(list, flags, result);
    rt::globfree(&list);
    return 0;
}
