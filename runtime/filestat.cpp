// File status from the platform's find data, with a fallback to the attribute word for
// directories that a find does not return (drive and share roots).
#include "platform/platform.h"
#include "rt/ctype.h"
#include "rt/error.h"
#include "rt/stat.h"
#include "rt/stdio.h"
#include "path_impl.h"
#include "stat_impl.h"
#include "stdio_impl.h"

namespace rt {

namespace {

// stat writes the full path of its latest call here, and fill_record reads the drive number from
// it, so a record describes the drive of the path most recently resolved.
char full_path_buffer[platform::MAX_PATH_LENGTH];  // overwritten by every call

bool has_wildcard(const char* path) {
    for (; *path != '\0'; ++path)
        if (*path == '?' || *path == '*') return true;
    return false;
}

// Read-only removes only the write bits from full access. For example, ATTR_READONLY |
// ATTR_ARCHIVE gives MODE_FILE, all access minus MODE_ALL_WRITE, and MODE_ARCHIVE.
uint32_t mode_of(uint32_t attributes) {
    uint32_t mode = (attributes & platform::ATTR_DIRECTORY) != 0 ? MODE_DIR : MODE_FILE;
    mode |= MODE_ALL_ACCESS;
    if ((attributes & platform::ATTR_READONLY) != 0) mode &= ~MODE_ALL_WRITE;
    if ((attributes & platform::ATTR_SYSTEM) != 0) mode |= MODE_SYSTEM;
    if ((attributes & platform::ATTR_HIDDEN) != 0) mode |= MODE_HIDDEN;
    if ((attributes & platform::ATTR_ARCHIVE) != 0) mode |= MODE_ARCHIVE;
    return mode;
}

// Leaves the root of a drive ("X:\") its separator.
uint32_t strip_trailing_separators(char* path, uint32_t length) {
    while (length > 3 && is_separator(path[length - 1])) path[--length] = '\0';
    return length;
}

bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }
// Counts Gregorian leap years from year 1 through year; for 1979 that is 494 - 19 + 4 = 479.
int leap_years_through(int year) { return year / 4 - year / 100 + year / 400; }

void fill_record(const platform::FileInfo& info, bool by_attributes, StatRecord* record) {
    platform::FileTime written = info.write_time;
    record->st_ino = by_attributes ? 2 : 3;
    record->st_mode = mode_of(info.attributes);
    // A link count of zero is reported as 1, and counts above 0xFFFF are capped to fit 16 bits.
    record->st_nlink = info.links == 0 ? 1 : info.links > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(info.links);
    record->st_uid = 0;
    record->st_gid = 0;
    // Only the low 32 bits of the size are kept.
    record->st_size = static_cast<uint32_t>(info.size);
    // A zero access or creation time falls back to the write time.
    record->st_atime_sec = dos_time_to_seconds(info.access_time != 0 ? info.access_time : written);
    record->st_mtime_sec = dos_time_to_seconds(written);
    record->st_ctime_sec = dos_time_to_seconds(info.creation_time != 0 ? info.creation_time : written);
    record->st_dev = static_cast<uint32_t>(drive_number(full_path_buffer));
}

}  // namespace

int stat(const char* path, StatRecord* record) {
    if (path == nullptr) {
        errnum = 1;
        return -1;
    }
    if (*path == '\0') {
        errnum = platform::ERR_FILE_NOT_FOUND;
        return -1;
    }
    // A result of zero means failure; a result at or above the buffer size means the full path did
    // not fit.
    uint32_t length = platform::full_path(path, full_path_buffer, platform::MAX_PATH_LENGTH);
    if (length == 0) return map_win32_error();
    if (length >= platform::MAX_PATH_LENGTH) {
        errnum = E_NAME_TOO_LONG;
        return -1;
    }
    // Stripping comes before the wildcard test and the lookup, so "C:\dir\\" is looked up as
    // "C:\dir".
    length = strip_trailing_separators(full_path_buffer, length);
    if (has_wildcard(full_path_buffer)) {
        errnum = platform::ERR_FILE_NOT_FOUND;
        return -1;
    }
    platform::FileInfo info{};
    bool by_attributes = false;
    if (!platform::find_file(full_path_buffer, &info)) {
        // The find's error is saved before file_attributes runs, and it is what gets reported when
        // the path is not a directory.
        uint32_t find_error = platform::last_error();
        uint32_t attributes = platform::file_attributes(full_path_buffer);
        if (attributes == platform::INVALID_ATTRIBUTES || (attributes & platform::ATTR_DIRECTORY) == 0) {
            errnum = static_cast<int>(find_error);
            return -1;
        }
        info = platform::FileInfo{attributes, 0, 0, 0, 0, 0};
        by_attributes = true;
    }
    // The length is at least 1 here, since full_path returned nonzero and stripping stops at 3.
    if ((info.attributes & platform::ATTR_DIRECTORY) != 0 && !is_separator(full_path_buffer[length - 1]) &&
        length + 1 < platform::MAX_PATH_LENGTH) {
        full_path_buffer[length++] = '/';
        full_path_buffer[length] = '\0';
    }
    platform::FileInfo opened{};
    if (by_attributes && platform::directory_info(full_path_buffer, &opened)) {
        info.creation_time = opened.creation_time;
        info.access_time = opened.access_time;
        info.write_time = opened.write_time;
        info.size = opened.size;
        info.links = opened.links;
    }
    fill_record(info, by_attributes, record);
    return 0;
}

// A drive letter maps to a 1-based number, so "c:" gives 3; any other character before the colon
// gives 0.
int drive_number(const char* full_path) {
    if (full_path[0] != '\0' && full_path[1] == ':') {
        char letter = full_path[0];
        if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
        if (letter >= 'a' && letter <= 'z') return letter - 'a' + 1;
        return 0;
    }
    char directory[platform::MAX_PATH_LENGTH];
    uint32_t length = platform::current_directory(directory, platform::MAX_PATH_LENGTH);
    if (length == 0 || length >= platform::MAX_PATH_LENGTH) return map_win32_error();
    // With no drive in the path, the current directory's first character is upper-cased and 64 is
    // taken off it, so 'C' gives 3.
    auto first = static_cast<unsigned char>(directory[0]);
    if ((char_class(first) & CC_LOWER) != 0) first = case_partner[first];
    return first - 64;
}

int64_t dos_time_to_seconds(uint64_t file_time) {
    static constexpr int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    uint16_t date = 0;
    uint16_t clock = 0;
    if (!platform::dos_date_time(file_time, &date, &clock)) {
        date = 1 << 5 | 1;  // 1980-01-01 00:00:00 when the time has no DOS form
        clock = 0;
    }
    // The DOS date holds years since 1980 in bits 9-15, the month in bits 5-8 and the day in bits
    // 0-4.
    int years = date >> 9;
    int month = (date >> 5 & 0xF);
    int day = date & 0x1F;
    // For 1984-03-01, the terms are 59 + 0 + 1 (leap) + 1460 + (480 - 479) + 3652, which gives
    // 5173 days. The 3652 is the span from 1970 to 1980.
    int year = 1980 + years;
    // The full Gregorian rule: 2100, inside the DOS range, is not a leap year.
    int64_t days = DAYS_BEFORE_MONTH[(month + 11) % 12] + day - 1 + (is_leap(year) && month > 2 ? 1 : 0) +
                   365 * years + leap_years_through(year - 1) - leap_years_through(1979) + 3652;
    int hour = clock >> 11;
    int minute = clock >> 5 & 0x3F;
    // The low five clock bits count two-second units, so 29 means 58 seconds.
    return ((days * 24 + hour) * 60 + minute) * 60 + 2 * (clock & 0x1F);
}

}  // namespace rt
