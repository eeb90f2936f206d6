// fnmatch on a fuzzed pattern and name. Input: a flags byte, the pattern, a NUL, the name.
// Besides never failing on any pattern, a name matches itself written with every character
// escaped, and "*" matches any name when no flag guards a slash or a period.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rt/glob.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::string escaped(const std::string& name) {
    std::string pattern;
    for (char c : name) pattern += {'\\', c};
    return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int flags = data[0] & (rt::FM_PATHNAME | rt::FM_NOESCAPE | rt::FM_PERIOD);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t split = rest.find('\0');
    const std::string pattern = rest.substr(0, split);
    const std::string name = split == std::string::npos ? "" : rest.substr(split + 1).c_str();

    const int result = rt::fnmatch(pattern.c_str(), name.c_str(), flags);
    require(result == rt::FM_MATCH || result == rt::FM_NOMATCH || result == rt::FM_BADPATTERN);
    require(rt::fnmatch(escaped(name).c_str(), name.c_str(), flags & ~rt::FM_NOESCAPE) == rt::FM_MATCH);
    require(rt::fnmatch("*", name.c_str(), 0) == rt::FM_MATCH);
    return 0;
}
