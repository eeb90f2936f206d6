// POSIX backend of the start-up services: directory listing and the argument hand-over block.
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_error.h"

namespace platform {
namespace {

// False at the end of the listing (with ERR_FILE_NOT_FOUND) or when reading it fails.
bool next_entry(DIR* dir, FoundName* found) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) {
        if (errno != 0) set_last_error_from_errno(errno);
        else set_last_error(ERR_FILE_NOT_FOUND);
        return false;
    }
    std::strncpy(found->name, entry->d_name, sizeof found->name - 1);
    found->name[sizeof found->name - 1] = '\0';
    return true;
}

}  // namespace

// The kernel's argument vector is the shell's hand-over: there is no command line to split.
const char* command_line() { return nullptr; }

// No fault dialog exists here.
void suppress_fault_dialog() {}

Handle find_first(const char* pattern, FoundName* found) {
    // The last component ("*.*") asks for every name of the directory before it, which is
    // "X:" itself for "X:*.*" (opendir adds no separator after a drive) and "." for none.
    const char* last = nullptr;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '/' || *p == '\\') last = p;
    }
    size_t length = 0;
    if (last) length = last == pattern ? 1 : static_cast<size_t>(last - pattern);  // "/": the root
    else if (pattern[0] && pattern[1] == ':') length = 2;
    char directory[4096] = ".";
    if (length >= sizeof directory) {
        set_last_error(ERR_FILENAME_EXCED_RANGE);
        return NULL_HANDLE;
    }
    if (length > 0) {
        std::memcpy(directory, pattern, length);
        directory[length] = '\0';
    }
    DIR* dir = ::opendir(directory);
    if (!dir) {
        set_last_error_from_errno(errno);
        return NULL_HANDLE;
    }
    if (!next_entry(dir, found)) {
        ::closedir(dir);
        return NULL_HANDLE;
    }
    return reinterpret_cast<Handle>(dir);
}

bool find_next(Handle listing, FoundName* found) { return next_entry(reinterpret_cast<DIR*>(listing), found); }

void find_close(Handle listing) { ::closedir(reinterpret_cast<DIR*>(listing)); }

bool volume_preserves_case(const char*) { return true; }

const unsigned char* map_handover_block(uint64_t handle, size_t* size) {
    struct stat status;
    int fd = static_cast<int>(handle);
    if (handle > 0x7fffffff || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return nullptr;
    // All access, as the hand-over asks; private, so the block on disk never changes.
    void* block = ::mmap(nullptr, status.st_size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (block == MAP_FAILED) return nullptr;
    *size = static_cast<size_t>(status.st_size);
    return static_cast<const unsigned char*>(block);
}

}  // namespace platform
