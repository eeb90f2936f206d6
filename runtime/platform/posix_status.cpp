// POSIX backend of the file-status services. A name's attributes come from the host's
// status: directory, and read-only when the owner cannot write; the system, hidden and
// archive bits do not exist here. Times become file times (100 ns steps since 1601).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix_error.h"

namespace platform {

namespace {

// A file time counts 100 ns steps, so one second is ten million of them.
constexpr uint64_t TICKS_PER_SECOND = 10000000;
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600;

// A time before the 1601 epoch clamps to 0. For example, tv_sec 0 with tv_nsec 500 gives
// 11644473600 × 10000000 + 5.
FileTime file_time(const struct timespec& t) {
    int64_t seconds = t.tv_sec + SECONDS_1601_TO_1970;
    if (seconds < 0) return 0;
    return static_cast<uint64_t>(seconds) * TICKS_PER_SECOND + static_cast<uint64_t>(t.tv_nsec) / 100;
}

uint32_t attributes_of(const struct stat& status) {
    uint32_t attributes = 0;
    if (S_ISDIR(status.st_mode)) attributes |= ATTR_DIRECTORY;
    // Only the owner's write bit counts. The group and other bits, and who the caller is, do not.
    if ((status.st_mode & S_IWUSR) == 0) attributes |= ATTR_READONLY;
    // ATTR_NORMAL is returned only when neither the directory bit nor the read-only bit was set.
    return attributes != 0 ? attributes : ATTR_NORMAL;
}

bool host_status(const char* path, struct stat* status) {
    if (::stat(path, status) == 0) return true;
    set_last_error_from_errno(errno);
    return false;
}

// The length of text, or the size needed with its NUL when it does not fit in size.
uint32_t copy_result(const char* text, size_t length, char* buffer, uint32_t size) {
    // The size counts the NUL. For length 5, a size of 5 copies nothing and returns 6, while a
    // size of 6 copies all six bytes and returns 5.
    if (length + 1 > size) return static_cast<uint32_t>(length + 1);
    std::memcpy(buffer, text, length + 1);
    return static_cast<uint32_t>(length);
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civil_from_days(int64_t days, int* year, unsigned* month, unsigned* day) {
    // The count is moved to an epoch whose years start in March, as the month mapping below shows.
    // The leap day then falls at the end of each year.
    days += 719468;
    // Subtracting 146096 makes the division round down for negative days, so every era is a whole
    // 400 years of 146097 days.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // This takes out the leap days that come every 4, 100 and 400 years before dividing by 365.
    unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Month 0 is March, and 153 days span each group of five months.
    unsigned shifted_month = (5 * day_of_year + 2) / 153;
    *day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    *month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    *year = static_cast<int>(year_of_era + era * 400 + (*month <= 2 ? 1 : 0));
}

}  // namespace

uint32_t current_directory(char* buffer, uint32_t size) {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) {
        set_last_error_from_errno(errno);
        return 0;
    }
    return copy_result(here, std::strlen(here), buffer, size);
}

uint32_t full_path(const char* path, char* buffer, uint32_t size) {
    // An absolute path is copied as it stands, with no folding of "." or "..".
    if (path[0] == '/') return copy_result(path, std::strlen(path), buffer, size);
    char full[PATH_MAX * 2];
    if (getcwd(full, PATH_MAX) == nullptr) {
        set_last_error_from_errno(errno);
        return 0;
    }
    size_t length = std::strlen(full);
    size_t path_length = std::strlen(path);
    // When the joined path is too long for the local buffer, this returns the needed size and
    // leaves the buffer untouched.
    if (length + 1 + path_length + 1 > sizeof full) return static_cast<uint32_t>(length + 1 + path_length + 1);
    // A working directory of "/" already ends with the separator. Otherwise "/home" with "a"
    // becomes "/home/a".
    if (full[length - 1] != '/') full[length++] = '/';
    std::memcpy(full + length, path, path_length + 1);
    return copy_result(full, length + path_length, buffer, size);
}

bool find_file(const char* path, FileInfo* info) {
    struct stat status;
    if (!host_status(path, &status)) return false;
    info->attributes = attributes_of(status);
    // The status-change time fills the creation time.
    info->creation_time = file_time(status.st_ctim);
    info->access_time = file_time(status.st_atim);
    info->write_time = file_time(status.st_mtim);
    info->size = static_cast<uint64_t>(status.st_size);
    info->links = static_cast<uint32_t>(status.st_nlink);
    return true;
}

uint32_t file_attributes(const char* path) {
    struct stat status;
    return host_status(path, &status) ? attributes_of(status) : INVALID_ATTRIBUTES;
}

bool directory_info(const char* path, FileInfo* info) { return find_file(path, info); }

bool dos_date_time(FileTime time, uint16_t* date, uint16_t* clock) {
    int64_t seconds = static_cast<int64_t>(time / TICKS_PER_SECOND) - SECONDS_1601_TO_1970;
    // This rounds down, so for seconds −1 the day is −1 and second_of_day is 86399.
    int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    int64_t second_of_day = seconds - days * 86400;
    int year;
    unsigned month, day;
    civil_from_days(days, &year, &month, &day);
    // The DOS year field holds 7 bits counted from 1980.
    if (year < 1980 || year > 2107) {
        set_last_error(ERR_INVALID_PARAMETER);
        return false;
    }
    *date = static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    *clock = static_cast<uint16_t>(second_of_day / 3600 << 11 | second_of_day / 60 % 60 << 5 | second_of_day % 60 / 2);
    return true;
}

}  // namespace platform
