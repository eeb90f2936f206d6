// The sort command's entry, called by the process start-up.
#pragma once

int sort_main(int argc, char** argv, char** envp);

// Reads the options into options and key_table; returns the index of the first operand.
// A bad option ends the run (usage, sort_exit).
int parse_arguments(int argc, char** argv);
// Sets up every module's state for a new run, once the keys are complete: nothing an earlier
// run in the process left is used.
void start_run();
