// The catalog path search on a fuzzed NLSPATH template and locale name (LANG), in the glob
// target's scratch folder. Input: the template, a NUL, the locale name. What comes back is
// an existing path of fewer than 260 characters. A template "before%Lafter" (no other '%', no
// element separator) finds exactly before, the locale name and after when that exists, unless
// the locale name steps out of its folder (a separator, "." or ".."): then nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "glob_files.h"
#include "nl_types_impl.h"
#include "platform/platform.h"
#include "platform_traits.h"
#include "process_impl.h"
#include "rt/process.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool steps_out(const std::string& locale) {
    return locale == "." || locale == ".." || locale.find_first_of("/\\") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    if (split == std::string::npos) return 0;
    std::string nlspath = "NLSPATH=" + input.substr(0, split);
    const std::string locale = input.substr(split + 1).c_str();
    std::string lang = "LANG=" + locale;
    char* environment[] = {nlspath.data(), lang.data(), nullptr};
    const fuzz::InGlobFolder here;
    rt::set_environment(environment);

    char* path = rt::cat_find_path("zeq", rt::CAT_FROM_LANG);
    rt::set_environment(nullptr);
    if (path != nullptr)
        require(std::strlen(path) < 260 && platform::file_attributes(path) != platform::INVALID_ATTRIBUTES);
    const std::string element = input.substr(0, split);
    const size_t at = element.find("%L");
    const std::string specials = std::string("%") + platform::NLSPATH_SEPARATORS;
    if (!locale.empty() && at != std::string::npos && element.find_first_of(specials, at + 2) == std::string::npos &&
        element.find_first_of(specials) == at) {
        const std::string expected = element.substr(0, at) + locale + element.substr(at + 2);
        const bool exists = expected.size() < 260 &&
                            platform::file_attributes(expected.c_str()) != platform::INVALID_ATTRIBUTES;
        require(path == nullptr ? !exists || steps_out(locale) : !steps_out(locale) && expected == path);
    }
    rt::free(path);
    return 0;
}
