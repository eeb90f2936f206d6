// File status. The time fields carry a suffix because the host spells st_mtime & co. as macros.
#pragma once
#include <cstdint>

namespace rt {

struct StatRecord {
    uint32_t st_dev;   // drive number of the full path
    uint16_t st_ino;   // 2: directory found only by its attributes; 3 otherwise
    uint32_t st_mode;  // type 0x4000 / 0x8000 and permission bits
    uint16_t st_nlink;
    uint16_t st_uid;   // always 0
    uint16_t st_gid;   // always 0
    uint32_t st_rdev;  // not filled
    uint32_t st_size;  // low 32 bits
    int64_t st_atime_sec;  // seconds since 1970, two-second resolution
    int64_t st_mtime_sec;
    int64_t st_ctime_sec;
};

inline constexpr uint32_t MODE_TYPE = 0xF000;
inline constexpr uint32_t MODE_DIR = 0x4000;
inline constexpr uint32_t MODE_FILE = 0x8000;
inline constexpr uint32_t MODE_SYSTEM = 0x400;
inline constexpr uint32_t MODE_HIDDEN = 0x800;
inline constexpr uint32_t MODE_ARCHIVE = 0x200;
inline constexpr uint32_t MODE_ALL_ACCESS = 0x1FF;  // read, write and search for everyone
inline constexpr uint32_t MODE_ALL_WRITE = 0x92;
inline constexpr uint32_t MODE_OWNER_WRITE = 0x80;
inline constexpr uint32_t MODE_OWNER_SEARCH = 0x40;

// 0 or -1 with errnum: 1 null path, 2 empty, wildcard or missing name, -2 full path too long.
int stat(const char* path, StatRecord* record);

}  // namespace rt
