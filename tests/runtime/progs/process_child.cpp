// Started by the process tests where a fresh process matters: process_child MODE.
//   free-first   frees before any allocation (the heap is not yet known)
//   main STATUS  runs a main routine through _main; it checks its arguments and environment
#include <cstring>

#include "rt/process.h"
#include "rt/startup.h"

namespace {

int status_routine(int argc, char** argv, char** envp) {
    if (argc != 3 || envp == nullptr) return 1;
    const char* value = rt::getenv("CHILD_VALUE");
    if (value == nullptr || std::strcmp(value, "=x=") != 0) return 1;
    int status = 0;
    for (const char* digit = argv[2]; *digit != '\0'; ++digit) status = status * 10 + (*digit - '0');
    return status;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
    if (argc == 2 && std::strcmp(argv[1], "free-first") == 0) {
        alignas(16) static char foreign[32];
        rt::free(foreign + 16);
        rt::free(nullptr);
        rt::free(rt::malloc(1));
        rt::free(nullptr);  // the heap is known now: ignored
        rt::exit(0);
    }
    if (argc == 3 && std::strcmp(argv[1], "main") == 0) rt::_main(argc, argv, envp, status_routine);
    return 99;
}
