#include "portable.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "process_impl.h"

std::string make_scratch_folder(const std::string& prefix) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string stem = prefix + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string path = (base / (stem + std::to_string(n))).string();
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::abort();
}

namespace {

// The layer keeps its own copy of the environment block from its first lookup, so every
// change hands it a fresh copy; the copies live until the process ends.
void hand_over_environment() {
    static std::vector<std::string> entries;
    static std::vector<char*> pointers;
    entries.clear();
    char* block = GetEnvironmentStringsA();
    for (char* e = block; *e != '\0'; e += entries.back().size() + 1) entries.emplace_back(e);
    FreeEnvironmentStringsA(block);
    pointers.clear();
    for (std::string& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
    rt::set_environment(pointers.data());
}

}  // namespace

void set_variable(const char* name, const std::string& value) {
    SetEnvironmentVariableA(name, value.c_str());
    hand_over_environment();
}

void unset_variable(const char* name) {
    SetEnvironmentVariableA(name, nullptr);
    hand_over_environment();
}

unsigned long current_process_id() { return GetCurrentProcessId(); }
