// The process entry.
#pragma once

namespace rt {

using MainRoutine = int (*)(int argc, char** argv, char** envp);
// Builds the descriptor table, environment and argument vector, then exit(main_routine(...)).
[[noreturn]] void _main(int argc, char** argv, char** envp, MainRoutine main_routine);

}  // namespace rt
