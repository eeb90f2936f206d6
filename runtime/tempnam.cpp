// Unique temporary names: directory + '/' + prefix (at most four characters) + the process
// number in four hexadecimal digits + '.' + three letters counting from "aaa".
#include "platform/platform.h"
#include "platform_traits.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stat.h"
#include "rt/string.h"
#include "path_impl.h"
#include "process_impl.h"

namespace rt {

namespace {

// Longer prefixes are cut to this many characters by writing a NUL into the caller's prefix
// buffer.
constexpr size_t TEMP_PREFIX_MAX = 4;
constexpr size_t TEMP_SUFFIX_LENGTH = 8;  // "HHHH.abc"

char empty_prefix[] = "";
uint32_t temp_counter = 0;  // only grows: names taken in earlier calls are not tried again

char* rootdir_cache = nullptr;  // ROOTDIR, once it has been found set
// Shared result buffer for rootdir_path: every call overwrites it, so a path returned earlier
// changes on the next call; rootdir_result_size is its capacity.
char* rootdir_result = nullptr;
size_t rootdir_result_size = 0;

// An existing directory that the owner may write and search.
bool temp_dir_usable(const char* path) {
    StatRecord status;
    // A null path, such as an unset environment variable, fails before stat is called.
    if (path == nullptr || stat(path, &status) != 0) return false;
    return (status.st_mode & MODE_TYPE) == MODE_DIR && (status.st_mode & MODE_OWNER_WRITE) != 0 &&
           (status.st_mode & MODE_OWNER_SEARCH) != 0;
}

// Tries the caller's directory, then each variable of platform::TEMP_DIR_VARIABLES in order, then
// "/tmp" under ROOTDIR, then the current directory; null when none is usable.
const char* choose_directory(const char* directory) {
    if (temp_dir_usable(directory)) return directory;
    for (const char* variable : platform::TEMP_DIR_VARIABLES) {
        if (const char* folder = getenv(variable); temp_dir_usable(folder)) return folder;
    }
    if (const char* tmp = rootdir_path("/tmp"); temp_dir_usable(tmp)) return tmp;
    return temp_dir_usable(".") ? "." : nullptr;
}

void temp_suffix(char* out) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyz";
    // Only the low 16 bits fit in four hex digits: process number 0x12345 gives "2345".
    uint32_t id = platform::process_id() & 0xFFFF;
    for (int i = 0; i < 4; ++i) out[i] = HEX[id >> (12 - 4 * i) & 0xF];
    out[4] = '.';
    // The letters are temp_counter in base 26, wrapping after 17576 names; counter 27 gives
    // 27/676=0 'a', 27/26%26=1 'b', 27%26=1 'b', so "abb".
    out[5] = LETTERS[temp_counter / 676 % 26];
    out[6] = LETTERS[temp_counter / 26 % 26];
    out[7] = LETTERS[temp_counter % 26];
    out[8] = '\0';
    ++temp_counter;
}

}  // namespace

char* tempnam(const char* directory, char* prefix) {
    const char* chosen = choose_directory(directory);
    if (chosen == nullptr) return nullptr;
    if (prefix == nullptr) prefix = empty_prefix;
    if (strlen(prefix) > TEMP_PREFIX_MAX) prefix[TEMP_PREFIX_MAX] = '\0';
    size_t directory_length = strlen(chosen);
    size_t prefix_length = strlen(prefix);
    // The two extra bytes hold the '/' that may be added below and the NUL that temp_suffix
    // writes.
    auto* name = static_cast<char*>(malloc(directory_length + prefix_length + TEMP_SUFFIX_LENGTH + 2));
    if (name == nullptr) return nullptr;
    char* out = name;
    for (const char* c = chosen; *c != '\0'; ++c) *out++ = *c == '\\' ? '/' : *c;
    if (directory_length == 0 || !is_separator(chosen[directory_length - 1])) *out++ = '/';
    memcpy(out, prefix, prefix_length);
    char* suffix = out + prefix_length;
    // One full cycle of the letters tries every name this process can make here.
    for (uint32_t tried = 0; tried < TEMP_NAMES; ++tried) {
        temp_suffix(suffix);
        StatRecord status;
        // Only "not found" frees a name; any other stat failure counts the name as taken.
        if (stat(name, &status) != 0 && errnum == platform::ERR_FILE_NOT_FOUND) return name;
    }
    free(name);
    return nullptr;
}

const char* rootdir_path(const char* path) {
    // Relative paths come back unchanged; only absolute ones get the ROOTDIR prefix.
    if (!is_separator(path[0])) return path;
    // While ROOTDIR is unset the cache stays null, so the variable is looked up again on every
    // call.
    if (rootdir_cache == nullptr) {
        const char* value = getenv("ROOTDIR");
        if (value == nullptr) return path;
        rootdir_cache = strdup(value);
        if (rootdir_cache == nullptr) return path;
        size_t length = strlen(rootdir_cache);
        // A trailing separator is dropped unless it is the whole value: "/opt/r/" with "/tmp"
        // gives "/opt/r/tmp".
        if (length > 1 && is_separator(rootdir_cache[length - 1])) rootdir_cache[length - 1] = '\0';
    }
    size_t root_length = strlen(rootdir_cache);
    size_t needed = root_length + strlen(path) + 1;
    // The buffer only grows; when the allocation fails, the old buffer is kept and path is
    // returned unchanged.
    if (needed > rootdir_result_size) {
        auto* larger = static_cast<char*>(malloc(needed));
        if (larger == nullptr) return path;
        free(rootdir_result);
        rootdir_result = larger;
        rootdir_result_size = needed;
    }
    memcpy(rootdir_result, rootdir_cache, root_length);
    strcpy(rootdir_result + root_length, path);
    return rootdir_result;
}

}  // namespace rt
