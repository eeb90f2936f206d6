// Windows backend of the start-up services: the command line, directory listing, the
// volume's case rule, the argument hand-over mapping and the fault dialog mode.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

void copy_name(const WIN32_FIND_DATAA& data, FoundName* found) {
    std::strncpy(found->name, data.cFileName, sizeof found->name - 1);
    found->name[sizeof found->name - 1] = '\0';
}

}  // namespace

const char* command_line() { return GetCommandLineA(); }

void suppress_fault_dialog() { SetErrorMode(SetErrorMode(0) | SEM_NOGPFAULTERRORBOX); }

Handle find_first(const char* pattern, FoundName* found) {
    WIN32_FIND_DATAA data;
    HANDLE listing = FindFirstFileA(pattern, &data);
    if (listing == INVALID_HANDLE_VALUE) return NULL_HANDLE;
    copy_name(data, found);
    return reinterpret_cast<Handle>(listing);
}

bool find_next(Handle listing, FoundName* found) {
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(reinterpret_cast<HANDLE>(listing), &data)) return false;
    copy_name(data, found);
    return true;
}

void find_close(Handle listing) { FindClose(reinterpret_cast<HANDLE>(listing)); }

// The volume is asked at its root: "X:\" for a drive path, the path itself for a network
// path, the current drive otherwise.
bool volume_preserves_case(const char* path) {
    char drive_root[] = "?:\\";
    const char* root = nullptr;
    if (path[0] != '\0' && path[1] == ':') {
        drive_root[0] = path[0];
        root = drive_root;
    } else if (is_separator(path[0]) && is_separator(path[1])) {
        root = path;
    }
    DWORD flags = 0;
    if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return false;
    return (flags & FILE_CASE_PRESERVED_NAMES) != 0;
}

// The whole mapping, with all access, stays mapped for the life of the process.
const unsigned char* map_handover_block(uint64_t handle, size_t* size) {
    void* view = MapViewOfFile(reinterpret_cast<HANDLE>(uintptr_t(handle)), FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (view == nullptr) return nullptr;
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(view, &region, sizeof region) == 0) {
        UnmapViewOfFile(view);
        return nullptr;
    }
    *size = region.RegionSize;
    return static_cast<const unsigned char*>(view);
}

}  // namespace platform
