// The start-up's command-line splitter on a fuzzed line, in a scratch folder where its
// wildcard words are expanded. A line without quotes, backslashes or wildcards splits
// exactly at its blanks and tabs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "glob_files.h"
#include "glob_impl.h"
#include "startup_impl.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> split_at_blanks(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line + ' ') {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// Without slashes no word climbs out of the folder; a backslash is a separator to glob, so
// it may not meet a wildcard either.
bool stays_in_folder(const std::string& line) {
    if (line.find('/') != std::string::npos) return false;
    return line.find('\\') == std::string::npos || line.find_first_of("*?[") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line = std::string(reinterpret_cast<const char*>(data), size).c_str();
    if (!stays_in_folder(line)) return 0;
    const fuzz::InGlobFolder here;

    rt::GlobList list{};
    if (!rt::glob_start(&list)) std::abort();
    require(rt::split_command_line(line.c_str(), &list) == 0);
    require(list.entries[list.count] == nullptr);
    if (line.find_first_of("'\"\\*?[") == std::string::npos) {
        const std::vector<std::string> expected = split_at_blanks(line);
        require(list.count == expected.size());
        for (size_t i = 0; i < list.count; ++i) require(list.entries[i] == expected[i]);
    }
    rt::globfree(&list);
    return 0;
}
