// Started by the tempnam tests, one fresh process a case: the name counter and the ROOTDIR
// cache live as long as the process. Carries out its arguments in order, reporting on
// descriptor 2:
//   environment N ENTRY...  hands the layer an environment of the N entries
//   name DIR PREFIX         writes tempnam's answer ("-": no directory) and a newline
//   cut-prefix              writes tempnam's answer for "sortabc" after what is left of it
//   take DIR PREFIX         makes the file this process's second name would be
//   rootdir PATH            writes ROOTDIR in front of PATH
//   say TEXT                writes TEXT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "process_impl.h"
#include "rt/process.h"
#include "rt/stdio.h"

namespace {

void say(const char* text) { rt::write(2, text, std::strlen(text)); }

void say_name(const char* directory, const char* prefix) {
    std::string copy = prefix;
    char* name = rt::tempnam(directory, copy.data());
    say(name != nullptr ? name : "(null)");
    say("\n");
    rt::free(name);
}

// The arrays handed over stay valid until the process ends.
void hand_over_environment(char** entries, int count) {
    static std::vector<std::vector<char*>> environments;
    environments.emplace_back(entries, entries + count);
    environments.back().push_back(nullptr);
    rt::set_environment(environments.back().data());
}

void take(const char* directory, const char* prefix) {
    char taken[512];
    std::snprintf(taken, sizeof taken, "%s/%s%04X.aab", directory, prefix,
                  static_cast<unsigned>(platform::process_id() & 0xFFFF));
    rt::fclose(rt::fopen(taken, "w"));
}

}  // namespace

int main(int argc, char** argv) {
    for (int at = 1; at < argc;) {
        std::string op = argv[at++];
        if (op == "environment") {
            int count = std::atoi(argv[at++]);
            hand_over_environment(argv + at, count);
            at += count;
        } else if (op == "name") {
            say_name(std::strcmp(argv[at], "-") == 0 ? nullptr : argv[at], argv[at + 1]);
            at += 2;
        } else if (op == "cut-prefix") {
            char prefix[] = "sortabc";
            char* name = rt::tempnam(nullptr, prefix);
            say(prefix);
            say(" ");
            say(name);
            rt::free(name);
        } else if (op == "take") {
            take(argv[at], argv[at + 1]);
            at += 2;
        } else if (op == "rootdir") {
            say(rt::rootdir_path(argv[at++]));
        } else if (op == "say") {
            say(argv[at++]);
        } else {
            return 2;
        }
    }
    return 0;
}
