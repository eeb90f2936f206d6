// Runs sort's own option parser in-process. Its errors end the run through sort_exit, which
// first calls close_hook: here that hook throws, so an input that the program would refuse
// comes back as false instead of ending the fuzzer.
#pragma once
#include <sanitizer/lsan_interface.h>

#include <string>
#include <vector>

#include "keys.h"
#include "rt/stdio.h"
#include "sort.h"
#include "support.h"

namespace fuzz {

struct RunEnded {};

[[noreturn]] inline void throw_run_ended() { throw RunEnded{}; }

// Once per process: the messages and usage text of refused options go to /dev/null.
inline void quiet_sort() {
    close_hook = throw_run_ended;
    rt::stderr_stream->fd = rt::open("/dev/null", rt::OF_WRONLY);
}

// Parses words as sort's arguments after a fresh start; false when sort would end the run.
inline bool parse_sort_arguments(const std::vector<std::string>& words) {
    static const SortOptions default_options = options;
    options = default_options;
    key_table.count = 0;
    last_position_kind = PositionKind::NONE;

    std::vector<std::string> copies = words;
    std::vector<char*> argv{const_cast<char*>("sort")};
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    // The parser keeps what it allocates until the process ends, and an error leaves by
    // the throw: neither is a leak of the program.
    __lsan::ScopedDisabler kept_until_exit;
    try {
        parse_arguments(static_cast<int>(argv.size() - 1), argv.data());
        return true;
    } catch (const RunEnded&) {
        return false;
    }
}

}  // namespace fuzz
