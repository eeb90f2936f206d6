// The environment lookup over the layer's own array, which start-up builds.
#include "platform/platform.h"
#include "rt/process.h"
#include "process_impl.h"

namespace rt {

namespace {

char** environment = nullptr;  // set by start-up; null: read the host's

}  // namespace

void set_environment(char** envp) { environment = envp; }

char* getenv(const char* name) {
    char** entries = environment != nullptr ? environment : platform::host_environment();
    if (entries == nullptr || name == nullptr) return nullptr;
    for (; *entries != nullptr; ++entries) {
        const char* n = name;
        char* e = *entries;
        while (*n != '\0' && *n == *e) {
            ++n;
            ++e;
        }
        if (*n == '\0' && *e == '=') return e + 1;
    }
    return nullptr;
}

}  // namespace rt
