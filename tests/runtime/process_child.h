// Runs tests/runtime/progs/process_child in MODE with its arguments: what must happen in a
// fresh process (its modes are listed there).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "portable.h"

inline ProgramEnd run_process_child(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    return run_program(std::string(TEST_PROG_DIR) + "/process_child", {std::move(args), std::move(environment), "", ""});
}
