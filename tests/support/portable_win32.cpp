/*
 * Gives the tests their host services on Windows through Win32 calls. Each environment change is
 * made with SetEnvironmentVariableA and then handed to the run-time layer as a freshly built
 * pointer array. run_program quotes the path and arguments into one command line and builds a full
 * environment block from the test's environment plus the requested changes. It starts the process
 * with inheritable pipe ends on its standard streams, feeds and drains them on threads, and stores
 * the full 32-bit exit code.
 */
#include "portable.h"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "process_impl.h"

std::string make_scratch_folder(const std::string& prefix) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Names are prefix, process id, '-' and a counter, such as "x1234-0" and then "x1234-1"; any
    // error other than an existing name, or 10000 taken names, aborts.
    const std::string stem = prefix + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned n = 0; n < 10000; ++n) {
        const std::string path = (base / (stem + std::to_string(n))).string();
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::abort();
}

namespace {

// The "NAME=value" entries of the process's environment block.
std::vector<std::string> environment_entries() {
    std::vector<std::string> entries;
    char* block = GetEnvironmentStringsA();
    // The block is a run of NUL-terminated strings closed by an empty one; e steps past each
    // copied entry and its NUL.
    for (char* e = block; *e != '\0'; e += entries.back().size() + 1) entries.emplace_back(e);
    FreeEnvironmentStringsA(block);
    return entries;
}

// The layer keeps its own copy of the environment block from its first lookup, so every
// change hands it a fresh copy; the copies live until the process ends.
void hand_over_environment() {
    static std::vector<std::string> entries;
    static std::vector<char*> pointers;
    entries = environment_entries();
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
    // A null value makes SetEnvironmentVariableA delete the variable.
    SetEnvironmentVariableA(name, nullptr);
    hand_over_environment();
}

namespace {

// 100 ns steps since 1601.
FILETIME file_time(long long seconds) {
    // Worked example: 0 seconds gives 11644473600 × 10000000 = 116444736000000000 steps, split
    // below into low and high 32-bit halves.
    const unsigned long long steps = static_cast<unsigned long long>(seconds + 11644473600LL) * 10000000;
    return {static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
}

}  // namespace

bool set_file_times(const std::string& path, long long access_seconds, long long write_seconds) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open folders as well as files; the creation time
    // below is passed as null and stays unchanged.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const FILETIME access = file_time(access_seconds), write = file_time(write_seconds);
    const bool done = SetFileTime(file, nullptr, &access, &write) != 0;
    CloseHandle(file);
    return done;
}

unsigned long open_handle_count() {
    DWORD count = 0;
    if (!GetProcessHandleCount(GetCurrentProcess(), &count)) std::abort();
    return count;
}

unsigned long current_process_id() { return GetCurrentProcessId(); }

namespace {

// One argument as the command-line splitter reads it back: quoted where it holds a blank or
// a quote or is empty, backslashes doubled only before a quote.
void append_argument(std::string* line, const std::string& arg) {
    if (!line->empty()) *line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        *line += arg;
        return;
    }
    *line += '"';
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        *line += std::string(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        *line += c;
        backslashes = 0;
    }
    *line += std::string(2 * backslashes, '\\');
    *line += '"';
}

// The test's environment with the changes, as a block of NUL-terminated entries.
std::string environment_block(const std::vector<std::string>& changes) {
    // Names are cut at the first '=' after position 0, so entries whose names begin with '=' keep
    // it; names compare without case, so a change to "path" replaces "Path".
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=', 1)); };
    std::string block;
    for (const std::string& entry : environment_entries()) {
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || lstrcmpiA(name_of(entry).c_str(), name_of(change).c_str()) == 0;
        if (!replaced) block.append(entry.c_str(), entry.size() + 1);
    }
    // The changes follow the kept entries, and one more NUL after the last entry's own ends the
    // block.
    for (const std::string& change : changes) block.append(change.c_str(), change.size() + 1);
    return block + '\0';
}

struct Pipe {
    HANDLE read_end, write_end;
    // The child's end is inherited, ours is not.
    explicit Pipe(bool child_reads) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&read_end, &write_end, &inherit, 0)) std::abort();
        // Our end is made non-inheritable so the child does not hold it, which would keep reads
        // from seeing end of file.
        SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
    }
};

void read_all(HANDLE handle, std::string* text) {
    char buffer[4096];
    for (DWORD n; ReadFile(handle, buffer, sizeof buffer, &n, nullptr) && n > 0;) text->append(buffer, n);
    CloseHandle(handle);
}

void write_all(HANDLE handle, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        DWORD n = 0;
        if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &n, nullptr)) break;
        done += n;
    }
    CloseHandle(handle);
}

}  // namespace

ProgramEnd run_program(const std::string& path, const ProgramStart& start) {
    std::string line;
    append_argument(&line, path);
    for (const std::string& arg : start.args) append_argument(&line, arg);
    std::string environment = environment_block(start.environment);
    Pipe in(true), out(false), err(false);
    if (start.output_unread) CloseHandle(out.read_end);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.read_end;
    startup.hStdOutput = out.write_end;
    startup.hStdError = err.write_end;
    PROCESS_INFORMATION process{};
    // The command line is passed writable because CreateProcessA may modify it; with no
    // application name its first word names the program, which lets ".exe" be left off.
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, environment.data(),
                        start.folder.empty() ? nullptr : start.folder.c_str(), &startup, &process))
        std::abort();
    // Our copies of the child's pipe ends are closed so the reads end when the child does; the
    // thread handle is never used.
    CloseHandle(process.hThread);
    CloseHandle(in.read_end);
    CloseHandle(out.write_end);
    CloseHandle(err.write_end);
    ProgramEnd end;
    end.process_id = process.dwProcessId;
    std::thread writer(write_all, in.write_end, std::cref(start.input));
    std::thread error_reader(read_all, err.read_end, &end.errors);
    if (!start.output_unread) read_all(out.read_end, &end.output);
    writer.join();
    error_reader.join();
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    // signal stays 0 here, so exited_with compares the full 32-bit code.
    end.status = status;
    return end;
}
