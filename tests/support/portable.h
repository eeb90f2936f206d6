// The few host services the unit tests need beyond the run-time layer, one implementation
// per host (portable_posix.cpp, portable_win32.cpp), so that test bodies stay the same.
#pragma once
#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
#else
inline constexpr bool ON_WINDOWS = false;
#endif

// The host's name for the device that swallows what is written to it.
inline constexpr const char* NULL_DEVICE = ON_WINDOWS ? "NUL" : "/dev/null";

// Makes a new empty folder under the host's temporary folder, its name starting with
// prefix; the caller removes it.
std::string make_scratch_folder(const std::string& prefix);

// Changes the environment the run-time layer's getenv reads.
void set_variable(const char* name, const std::string& value);
void unset_variable(const char* name);

// Sets a file's last access and last write times (seconds since 1970); false on failure.
bool set_file_times(const std::string& path, long long access_seconds, long long write_seconds);

// How many files, pipes and other host objects the process holds open.
unsigned long open_handle_count();

// The running process's identifier, for names no other test run uses.
unsigned long current_process_id();

// How a program was started: its arguments after its own name, "NAME=value" entries added to
// (or replacing those in) the test's environment, the folder it starts in ("" for the
// test's) and the text on its standard input; output_unread closes the reading end of its
// standard output before it starts writing.
struct ProgramStart {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string folder;
    std::string input;
    bool output_unread = false;
};

// How a program ended and what it wrote. A Windows process always ends with a full 32-bit
// status; a POSIX one either with its low 8 bits or by a signal.
struct ProgramEnd {
    unsigned long process_id = 0;
    unsigned long status = 0;  // the exit status, when no signal ended it
    int signal = 0;            // the signal that ended it, or 0
    std::string output;        // standard output
    std::string errors;        // standard error

    bool exited_with(unsigned long code) const { return signal == 0 && status == code; }
    bool killed_by(int signo) const { return signal == signo; }
};

#ifndef _WIN32
// The words that start the program at path, its arguments to follow: the emulator's first in a
// cross build, whose programs the kernel cannot start.
std::vector<std::string> program_words(const std::string& path);
#endif

// Runs the program at path (on Windows ".exe" may be left off) until it ends.
ProgramEnd run_program(const std::string& path, const ProgramStart& start = {});
