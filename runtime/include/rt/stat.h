// File status. The time fields carry a suffix because the host spells st_mtime & co. as macros.
#pragma once
#include <cstdint>

namespace rt {

struct StatRecord {
    uint32_t st_dev;   // drive number of the full path
    uint16_t st_ino;   // 2: directory found only by its attributes; 3 otherwise
    uint32_t st_mode;  // type 0x4000 / 0x8000 and permission bits
    uint16_t st_nlink;
    uint16_t st_uid;
    uint16_t st_gid;
    uint32_t st_rdev;  // not filled
    uint32_t st_size;  // low 32 bits
    int64_t st_atime_sec;
    int64_t st_mtime_sec;
    int64_t st_ctime_sec;
};

inline constexpr uint32_t MODE_TYPE = 0xF000;
inline constexpr uint32_t MODE_DIR = 0x4000;
inline constexpr uint32_t MODE_FILE = 0x8000;

int stat(const char* path, StatRecord* record);

}  // namespace rt
