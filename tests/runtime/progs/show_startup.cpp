// Prints the argument vector and the environment that the process entry hands to main, and
// what getenv finds for PATH afterwards.
#include <cstdio>

#include "rt/process.h"
#include "rt/startup.h"

namespace {

int show(int argc, char** argv, char** envp) {
    std::printf("argc=%d\n", argc);
    for (int i = 0; i < argc; ++i) std::printf("arg=%s\n", argv[i]);
    for (char** e = envp; *e; ++e) std::printf("env=%s\n", *e);
    const char* path = rt::getenv("PATH");
    std::printf("getenv(PATH)=%s\n", path ? path : "(none)");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv, char** envp) { rt::_main(argc, argv, envp, show); }
