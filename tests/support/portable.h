// The few host services the unit tests need beyond the run-time layer, one implementation
// per host (portable_posix.cpp, portable_win32.cpp), so that test bodies stay the same.
#pragma once
#include <string>

// Makes a new empty folder under the host's temporary folder, its name starting with
// prefix; the caller removes it.
std::string make_scratch_folder(const std::string& prefix);

// Changes the environment the run-time layer's getenv reads.
void set_variable(const char* name, const std::string& value);
void unset_variable(const char* name);

// The running process's identifier, for names no other test run uses.
unsigned long current_process_id();
