// The process entry: descriptor table, environment, then the program's main routine.
#include "platform/platform.h"
#include "rt/process.h"
#include "rt/stdio.h"

namespace rt {

void _main(int argc, char** argv, char** envp, MainRoutine main_routine) {
    platform::process_start();
    fd_table_init();
    set_environment(envp);
    exit(main_routine(argc, argv, envp));
}

}  // namespace rt
