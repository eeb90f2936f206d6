// The options, the end of a run with its cleanup, allocation that ends the run when memory
// runs out, temporary files, and the usage text.
#include <atomic>

#include "rt/diag.h"
#include "rt/error.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "support.h"

SortOptions options = {
    .check = false,
    .merge = MERGE_OFF,
    .unique = false,
    .verbosity = 0,
    .output_path = nullptr,
    .temp_folder = nullptr,
    .separator = -1,
    .global_flags = 0,
    .kmem = 250,
    .maxrec = 2048,
    .decimal_point = '.',
    .thousands_sep = '\0',
};

char* TempNames[TEMP_NAME_SLOTS];
int TempNameCount = 0;
void (*close_hook)() = nullptr;

namespace {

// Stream buffer for inputs, outputs and tapes. Smaller tape buffers would save 48 KB a tape
// at the cost of a system call per buffer: 16 KB made a sort 7% slower.
constexpr size_t FILE_BUFFER_SIZE = 65536;
constexpr int NOT_ENOUGH_MEMORY = 8;  // "not enough memory", for a size that overflows
constexpr int OWNER_READ_WRITE = 0x180;  // temporary files: no one else reads them

// The temporary file kept at the end of the run, or null: set while it holds the only whole
// copy of the sorted output. The interrupt reads it on the event thread.
const char* kept_temp_file = nullptr;

// ---- the interrupt protocol ---------------------------------------------------------------
// on_interrupt runs on the console-event thread while the main thread goes on; both use
// TempNames, kept_temp_file and the -o file. One word settles who does what:
//   STEP         the main thread is inside a step: listing and creating a temporary file,
//                renaming the new -o file over the old one and forgetting its name, deciding
//                to copy onto the -o file, removing the temporary files at the end. A step is
//                short, never waits for the handler, and writes nothing (a failed write may
//                raise SIGPIPE, whose handler runs on the main thread itself).
//   INTERRUPTED  the handler has begun. The main thread starts no step after that: it
//                parks until the handler ends the process.
//   CLEANED      the main thread has removed the temporary files (sort_exit).
// The handler sets INTERRUPTED, waits out a step under way (the main thread always ends it),
// removes the temporary files unless CLEANED, and ends the process; a second interrupt parks
// its thread, since the first ends the process. So every temporary file is listed before it
// exists and removed once; a name is renamed or removed, never both; and no rename over the
// -o file and no copy onto it begins after an interrupt (one that began before keeps the
// temporary output, kept_temp_file).
constexpr unsigned STEP = 1;
constexpr unsigned INTERRUPTED = 2;
constexpr unsigned CLEANED = 4;
std::atomic<unsigned> run_state{0};

void begin_step() {
    unsigned state = run_state.load();
    do {
        if (state & INTERRUPTED) rt::park_thread();
    } while (!run_state.compare_exchange_weak(state, state | STEP));
}

void end_step() { run_state.fetch_and(~STEP); }

// Names the kept temporary file, if any (a write: outside every step).
void name_kept_temp_file() {
    const char* kept = std::atomic_ref<const char*>(kept_temp_file).load();
    if (kept) rt::diag_print("3712##sorted output kept in \"%s\"", kept);
}

// Without verbosity 3 or more, removes every temporary file, oldest first, but the kept one.
void remove_temp_files() {
    if (options.verbosity >= 3) return;
    const char* kept = std::atomic_ref<const char*>(kept_temp_file).load();
    int count = std::atomic_ref<int>(TempNameCount).load();
    for (int i = 0; i < count; ++i) {
        if (TempNames[i] != kept) rt::unlink(TempNames[i]);
    }
}

[[noreturn]] void out_of_memory() {
    rt::diag_print("3581##!memory allocation failure");
    sort_exit(2);
}

size_t checked_size(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        rt::errnum = NOT_ENOUGH_MEMORY;
        out_of_memory();
    }
    return count * size != 0 ? count * size : 1;
}

[[noreturn]] void tempfile_error(const char* path) {
    rt::diag_print(MSG_TEMPFILE_ERROR, path);
    sort_exit(2);
}

// Listed before it exists, so that an interrupt during the creation still removes it. Made
// exclusively and for its owner alone: nothing another user planted at the name (a file, a
// link) is opened or followed, and *taken tells that the name was someone else's; it is then
// no longer listed, so the cleanup leaves it alone. Null when the list is full or the
// creation fails.
rt::Stream* list_and_create(char* path, const char* mode, bool* taken) {
    *taken = false;
    int n = std::atomic_ref<int>(TempNameCount).load();
    if (n == TEMP_NAME_SLOTS) return nullptr;
    TempNames[n] = path;
    std::atomic_ref<int>(TempNameCount).store(n + 1);
    int fd = rt::open(path, rt::OF_RDWR | rt::OF_CREAT | rt::OF_EXCL, OWNER_READ_WRITE);
    if (fd < 0) {
        *taken = rt::errnum == rt::E_ALREADY_EXISTS;
        if (*taken) std::atomic_ref<int>(TempNameCount).store(n);
        return nullptr;
    }
    rt::Stream* s = rt::fdopen(fd, mode);
    if (!s) rt::close(fd);
    return s;
}

// A new temporary file in directory, listed in TempNames, or null: *path is then null when
// no name could be made, else the name whose creation failed. Where directory is not usable
// tempnam falls back to another folder, unless only_there, which gives null instead (the
// directory ends in a separator then). A name that tempnam finds free may still be held by
// a link to nowhere or by a file made since: the next name of the same sequence is tried,
// for one cycle of names at most.
rt::Stream* create_temp_file(const char* directory, bool only_there, const char* mode, char** path) {
    *path = nullptr;
    const size_t length = only_there ? rt::strlen(directory) : 0;
    for (uint32_t tried = 0; tried < rt::TEMP_NAMES; ++tried) {
        char prefix[] = "sort";
        char* name = rt::tempnam(directory, prefix);
        if (!name) return nullptr;
        const bool elsewhere = rt::strlen(name) <= length || rt::memcmp(name, directory, length) != 0 ||
                               rt::strchr(name + length, '/');
        if (only_there && elsewhere) {
            rt::free(name);
            return nullptr;
        }
        begin_step();
        bool taken;
        rt::Stream* s = list_and_create(name, mode, &taken);
        end_step();
        if (s) {
            give_big_buffer(s);
            return s;
        }
        if (!taken) {
            *path = name;
            return nullptr;
        }
        rt::free(name);
    }
    return nullptr;
}

}  // namespace

// A step: the handler never walks a list that is being emptied; the names are freed once unlisted.
void start_temp_files() {
    begin_step();
    const int count = std::atomic_ref<int>(TempNameCount).exchange(0);
    std::atomic_ref<const char*>(kept_temp_file).store(nullptr);
    end_step();
    for (int i = 0; i < count; ++i) rt::free(TempNames[i]);
}

void sort_cleanup() {
    if (close_hook) close_hook();
    name_kept_temp_file();
    begin_step();
    remove_temp_files();
    run_state.fetch_or(CLEANED);
    end_step();
}

[[noreturn]] void sort_exit(int status) {
    sort_cleanup();
    rt::exit(status);
}

// Runs on the console-event thread while the main thread may be inside a tape's stream, so
// it closes nothing: removing the files by name is safe, and the end of the process closes
// the descriptors. The protocol above says when it may.
void on_interrupt(int signo) {
    if (run_state.fetch_or(INTERRUPTED) & INTERRUPTED) rt::park_thread();
    unsigned state;
    while ((state = run_state.load()) & STEP) {
        // the main thread ends its step without waiting for this one
    }
    if (!(state & CLEANED)) {
        name_kept_temp_file();
        remove_temp_files();
    }
    rt::signal_exit(signo);
}

void print_usage(rt::Stream* stream) {
    rt::fputs(rt::msg_resolve("1774##Usage: sort [-cmu] [-o outfile] [-y[kmem]] [-zmaxrec] "
                              "[-dfiMnrb] [-t x]\n            [-k keydef] [file...]\n"),
              stream);
}

[[noreturn]] void usage() {
    print_usage(rt::stderr_stream);
    sort_exit(2);
}

void* MustAlloc(size_t count, size_t size) {
    void* block = rt::malloc(checked_size(count, size));
    if (!block) out_of_memory();
    return block;
}

void* MustRealloc(void* block, size_t count, size_t size) {
    void* grown = rt::realloc(block, checked_size(count, size));
    if (!grown) out_of_memory();
    return grown;
}

void give_big_buffer(rt::Stream* s) {
    if (!(s->flags & rt::ST_BUFSET) && !rt::isatty(s->fd))
        rt::setvbuf(s, nullptr, rt::BUF_FULL, FILE_BUFFER_SIZE);
}

void keep_temp_file(const char* path) {
    begin_step();
    std::atomic_ref<const char*>(kept_temp_file).store(path);
    end_step();
}

rt::Stream* MakeTempFile(const char* mode) {
    char* path;
    const char* directory = options.temp_folder ? options.temp_folder : rt::getenv("TMPDIR");
    rt::Stream* s = create_temp_file(directory, false, mode, &path);
    if (s) return s;
    if (path) tempfile_error(path);
    rt::diag_print(rt::msg_get(1081, "tempnam() error", "E"));
    sort_exit(2);
}

rt::Stream* make_temp_file_beside(const char* path, const char* mode) {
    size_t folder_length = 0;  // up to the last separator, which it keeps
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (path[i] == '/' || path[i] == '\\') folder_length = i + 1;
    char* folder = static_cast<char*>(MustAlloc(folder_length + 3, 1));
    if (folder_length == 0)
        rt::strcpy(folder, "./");
    else
        rt::memcpy(folder, path, folder_length);
    char* failed;  // no message here: the caller copies instead
    rt::Stream* s = create_temp_file(folder, true, mode, &failed);
    rt::free(folder);
    return s;
}

bool rename_last_temp_file(const char* to) {
    begin_step();
    int last = std::atomic_ref<int>(TempNameCount).load() - 1;
    const bool renamed = rt::rename(TempNames[last], to) == 0;
    if (renamed) std::atomic_ref<int>(TempNameCount).store(last);
    end_step();
    return renamed;
}
