// Process internals: the hand-overs between start-up, the streams, the descriptor calls and
// the exit and signal machinery.
#pragma once
#include <cstdint>

#include "rt/process.h"

namespace rt {

// Start-up hands over the environment array it built; until then getenv reads the host's.
void set_environment(char** envp);  // environ.cpp

// Armed by the first setvbuf: exit then closes every stream in use.
void arm_stream_exit_hook();  // exit.cpp

// Delivers every pending signal that is not blocked, lowest number first within a pass.
void deliver_signals();  // exit.cpp
// Console events (0 Ctrl-C, 1 Ctrl-Break) become SIGINT, a terminating host signal its own
// number; others answer false (not handled).
bool console_ctrl_handler(uint32_t event);  // exit.cpp

// Set by the console-event handler; read() clears it before each call and consults it
// when the call fails.
extern volatile int read_interrupted;  // exit.cpp

// ROOTDIR in front of a path that starts with a separator; valid until the next call.
const char* rootdir_path(const char* path);  // tempnam.cpp

}  // namespace rt
