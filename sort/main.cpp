/*
 * Passes the arguments, the environment and sort_main to rt::_main.
 */
#include "rt/startup.h"
#include "driver.h"

int main(int argc, char** argv, char** envp) { rt::_main(argc, argv, envp, sort_main); }
