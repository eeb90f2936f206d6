// The sort command's entry, called by the process start-up.
#pragma once

int sort_main(int argc, char** argv, char** envp);
