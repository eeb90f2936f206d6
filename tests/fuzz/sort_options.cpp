#include "sort_options.h"

#include "rt/stdio.h"

// The parser keeps what it allocates until the process ends, and a refusal leaves by the
// throw: a leak check would find those blocks after nearly every input.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace fuzz {
namespace {

struct RunEnded {};

[[noreturn]] void throw_run_ended() { throw RunEnded{}; }

}  // namespace

void quiet_sort() {
    close_hook = throw_run_ended;
    rt::stderr_stream->fd = rt::open("/dev/null", rt::OF_WRONLY);
}

bool parse_sort_arguments(const std::vector<std::string>& words) {
    static const SortOptions default_options = options;
    options = default_options;
    key_table.count = 0;
    last_position_kind = PositionKind::NONE;

    std::vector<std::string> copies = words;
    std::vector<char*> argv{const_cast<char*>("sort")};
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    return runs_through([&argv] { parse_arguments(static_cast<int>(argv.size() - 1), argv.data()); });
}

bool runs_through(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const RunEnded&) {
        return false;
    }
}

}  // namespace fuzz
