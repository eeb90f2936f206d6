// Runs sort's own option parser in-process. Its errors end the run through sort_exit, which
// first calls close_hook: here that hook throws, so an input that the program would refuse
// comes back as false instead of ending the fuzzer.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "keys.h"
#include "driver.h"
#include "support.h"

namespace fuzz {

// Once per process: the messages and usage text of refused options go to /dev/null.
void quiet_sort();

// Runs step; false when sort would have ended the run inside it.
bool runs_through(const std::function<void()>& step);

// Parses words as sort's arguments after a fresh start; false when sort would end the run.
bool parse_sort_arguments(const std::vector<std::string>& words);

}  // namespace fuzz
