// The process entry: descriptor table, the program's environment and argument vector, then
// the program's main routine, whose result becomes the exit status.
//
// The arguments come from an argument block handed over through ZEQARGS (a handle, in hex,
// of a block whose process id is ours), else from the "~" entries when a tab follows the
// program name on the command line, else from the command line split here or, where the host
// has no command line, from the vector the process was started with. The
// environment loses the "~" hand-over entries, the "=" per-drive entries, ZEQARGS and every
// spelling of the path variable; the last "PATH=" entry (else the last "Path=") comes back
// at the end, spelt PATH.
#include <climits>

#include "platform/platform.h"
#include "rt/ctype.h"
#include "rt/process.h"
#include "rt/startup.h"
#include "rt/stdio.h"
#include "rt/stdlib.h"
#include "rt/string.h"
#include "glob_impl.h"
#include "process_impl.h"
#include "startup_impl.h"
#include "stdio_impl.h"
#include "word_impl.h"

namespace rt {
namespace {

constexpr const char ARGUMENT_FAILURE[] = "_main: argument allocation error.";
constexpr const char DRIVE_FAILURE[] = "_main: current drive allocation error.";
constexpr const char ENVIRONMENT_FAILURE[] = "_main: environment allocation error.";

// ArgBlock layout: process id at 8, argument count at 16, the strings from 20.
constexpr size_t BLOCK_PID = 8;
constexpr size_t BLOCK_COUNT = 16;
constexpr size_t BLOCK_STRINGS = 20;

struct EnvironmentScan {
    size_t entries;           // entries that stay in the environment
    size_t handed_over;       // "~" entries
    size_t drive_entries;     // "=" entries
    const char* path_entry;   // last "PATH=" entry
    const char* mixed_path;   // last "Path=" entry
    ArgBlock block;           // a valid hand-over block, or bytes == null
};

bool starts_with(const char* text, const char* prefix) {
    while (*prefix && *text == *prefix) ++text, ++prefix;
    return *prefix == '\0';
}

bool is_path_entry(const char* entry) { return strncasecmp(entry, "path=", 5) == 0; }

}  // namespace

bool block_is_ours(const ArgBlock& block) {
    if (block.size < BLOCK_STRINGS || read_le32(block.bytes + BLOCK_PID) != platform::process_id())
        return false;
    uint32_t count = read_le32(block.bytes + BLOCK_COUNT);
    if (count > INT_MAX) return false;  // more than an argument count can say
    size_t at = BLOCK_STRINGS;
    for (uint32_t i = 0; i < count; ++i) {
        const void* nul = memchr(block.bytes + at, '\0', block.size - at);
        if (!nul) return false;
        at = static_cast<const unsigned char*>(nul) - block.bytes + 1;
    }
    return true;
}

namespace {

ArgBlock map_block(const char* value) {
    char* end;
    long handle = strtol(value, &end, 16);
    ArgBlock block{nullptr, 0};
    if (end == value || *end != '\0' || handle < 0) return block;
    block.bytes = platform::map_handover_block(static_cast<uint64_t>(handle), &block.size);
    if (block.bytes && block_is_ours(block)) return block;
    return ArgBlock{nullptr, 0};
}

EnvironmentScan scan_environment(char** envp) {
    EnvironmentScan scan{0, 0, 0, nullptr, nullptr, {nullptr, 0}};
    for (char** e = envp; e && *e; ++e) {
        const char* entry = *e;
        if (entry[0] == '~') {
            ++scan.handed_over;
        } else if (entry[0] == '=') {
            ++scan.drive_entries;
        } else if (starts_with(entry, "ZEQARGS=")) {
            scan.block = map_block(entry + 8);
        } else {
            ++scan.entries;
            if (starts_with(entry, "PATH=")) scan.path_entry = entry;
            if (starts_with(entry, "Path=")) scan.mixed_path = entry;
        }
    }
    return scan;
}

char* copy_or_fail(const char* text, const char* failure) {
    char* copy = strdup(text);
    if (!copy) startup_fail(failure);
    return copy;
}

char** allocate_array(size_t entries, const char* failure) {
    char** array = static_cast<char**>(malloc((entries + 1) * sizeof(char*)));
    if (!array) startup_fail(failure);
    return array;
}

// The program's environment; the "=" entries go to drives.
char** rebuild_environment(char** envp, const EnvironmentScan& scan, char** drives) {
    char** environment = allocate_array(scan.entries + 1, ENVIRONMENT_FAILURE);
    size_t n = 0, d = 0;
    for (char** e = envp; e && *e; ++e) {
        const char* entry = *e;
        if (entry[0] == '~' || starts_with(entry, "ZEQARGS=") || is_path_entry(entry)) continue;
        if (entry[0] == '=') drives[d++] = copy_or_fail(entry, DRIVE_FAILURE);
        else environment[n++] = copy_or_fail(entry, ENVIRONMENT_FAILURE);
    }
    drives[d] = nullptr;
    const char* path = scan.path_entry ? scan.path_entry : scan.mixed_path;
    if (path) {
        char* entry = copy_or_fail(path, ENVIRONMENT_FAILURE);
        memcpy(entry, "PATH", 4);
        environment[n++] = entry;
    }
    environment[n] = nullptr;
    return environment;
}

}  // namespace

char** block_arguments(const ArgBlock& block, int* count) {
    uint32_t n = read_le32(block.bytes + BLOCK_COUNT);
    char** vector = allocate_array(n, ARGUMENT_FAILURE);
    const char* text = reinterpret_cast<const char*>(block.bytes + BLOCK_STRINGS);
    for (uint32_t i = 0; i < n; ++i) {
        vector[i] = copy_or_fail(text, ARGUMENT_FAILURE);
        text += strlen(text) + 1;
    }
    vector[n] = nullptr;
    *count = static_cast<int>(n);
    return vector;
}

namespace {

char** finish_list(GlobList& list, int* count) {
    list.entries[list.count] = nullptr;
    *count = static_cast<int>(list.count);
    return list.entries;
}

// The arguments the process was started with: already split and expanded by whoever
// started it, so they are copied as they are.
char** started_arguments(int argc, char** argv, int* count) {
    GlobList list;
    if (!glob_start(&list)) startup_fail(ARGUMENT_FAILURE);
    for (int i = 0; i < argc; ++i) {
        if (!glob_append(&list, argv[i])) startup_fail(ARGUMENT_FAILURE);
    }
    return finish_list(list, count);
}

char** command_line_arguments(const char* line, int* count) {
    GlobList list;
    if (!glob_start(&list) || split_command_line(line, &list) != 0) startup_fail(ARGUMENT_FAILURE);
    return finish_list(list, count);
}

// The texts of the "~" entries, in their order.
char** handed_over_arguments(char** envp, size_t entries, int* count) {
    char** vector = allocate_array(entries, ARGUMENT_FAILURE);
    size_t n = 0;
    for (char** e = envp; e && *e; ++e) {
        if ((*e)[0] == '~') vector[n++] = copy_or_fail(*e + 1, ARGUMENT_FAILURE);
    }
    vector[n] = nullptr;
    *count = static_cast<int>(n);
    return vector;
}

// The companion shell marks a hand-over with a tab right after the program name.
bool has_handover_marker(const char* line) {
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
    return *line == '\t';
}

char** program_arguments(int argc, char** argv, char** envp, const EnvironmentScan& scan, int* count) {
    const char* line = platform::command_line();
    bool marked = line != nullptr && has_handover_marker(line);
    if (scan.block.bytes || (marked && scan.handed_over > 0)) {
        platform::suppress_fault_dialog();
        return scan.block.bytes ? block_arguments(scan.block, count)
                                : handed_over_arguments(envp, scan.handed_over, count);
    }
    return line ? command_line_arguments(line, count) : started_arguments(argc, argv, count);
}

char** current_drives = nullptr;  // kept for the life of the process; nothing reads it further

}  // namespace

void startup_fail(const char* message) {
    write(2, message, strlen(message));
    write(2, "\n", 1);
    _exit(127);
}

void _main(int argc, char** argv, char** envp, MainRoutine main_routine) {
    platform::process_start();
    fd_table_init();
    // Where the host has a command line, its environment block is the source: the C
    // library's copy in envp leaves out the "=" entries.
    if (platform::command_line()) envp = platform::host_environment();
    EnvironmentScan scan = scan_environment(envp);
    int count = 0;
    char** arguments = program_arguments(argc, argv, envp, scan, &count);
    current_drives = allocate_array(scan.drive_entries, DRIVE_FAILURE);
    char** environment = rebuild_environment(envp, scan, current_drives);
    set_environment(environment);
    exit(main_routine(count, arguments, environment));
}

}  // namespace rt
