// One formatting workload on one engine, for bench/format.sh to time:
//   format_bench rt|host s|d COUNT > file
// "s" writes COUNT lines with fprintf("%s\n"); "d" writes COUNT numbers with fprintf("%d").
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rt/format.h"
#include "rt/stdio.h"

namespace {

constexpr const char* LINE = "a record of some forty characters or so";

void run_rt(bool strings, long count) {
    for (long i = 0; i < count; ++i) {
        if (strings) {
            rt::fprintf(rt::stdout_stream, "%s\n", LINE);
        } else {
            rt::fprintf(rt::stdout_stream, "%d", static_cast<int>(i * 7919));
        }
    }
    rt::fflush(rt::stdout_stream);
}

void run_host(bool strings, long count) {
    for (long i = 0; i < count; ++i) {
        if (strings) {
            std::fprintf(stdout, "%s\n", LINE);
        } else {
            std::fprintf(stdout, "%d", static_cast<int>(i * 7919));
        }
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: format_bench rt|host s|d COUNT\n");
        return 2;
    }
    const bool strings = std::strcmp(argv[2], "s") == 0;
    const long count = std::atol(argv[3]);
    if (std::strcmp(argv[1], "rt") == 0) {
        run_rt(strings, count);
    } else {
        run_host(strings, count);
    }
    return 0;
}
