#include "portable.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

std::string make_scratch_folder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The layer reads the host's environ until start-up hands it another array.
void set_variable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_variable(const char* name) { unsetenv(name); }

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }
