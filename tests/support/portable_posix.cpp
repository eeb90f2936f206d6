/*
 * Gives the tests their host services on POSIX systems through plain system calls: mkdtemp for
 * scratch folders, setenv for the environment, utimensat for file times and /proc/self/fd for
 * counting descriptors. run_program forks, puts three pipes on the child's standard streams and
 * execs the program. The parent then writes input on one thread, drains standard error on another
 * and standard output on its own, and reaps the child with waitpid.
 */
#include "portable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

std::string make_scratch_folder(const std::string& prefix) {
    // mkdtemp fills in the six trailing X characters in place, so pattern becomes the created
    // folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

// The layer reads the host's environ until start-up hands it another array.
void set_variable(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

void unset_variable(const char* name) { unsetenv(name); }

bool set_file_times(const std::string& path, long long access_seconds, long long write_seconds) {
    const struct timespec times[2] = {{static_cast<time_t>(access_seconds), 0}, {static_cast<time_t>(write_seconds), 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

unsigned long open_handle_count() {
    namespace fs = std::filesystem;
    // The directory iterator holds a descriptor of its own on the folder, and that descriptor is
    // among those counted.
    return static_cast<unsigned long>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

unsigned long current_process_id() { return static_cast<unsigned long>(getpid()); }

namespace {

struct Pipe {
    int read_end, write_end;
    Pipe() {
        int fds[2];
        if (pipe(fds) != 0) std::abort();
        read_end = fds[0];
        write_end = fds[1];
    }
};

// Reads fd to its end and closes it.
void read_all(int fd, std::string* text) {
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text->append(buffer, static_cast<size_t>(n));
    close(fd);
}

// A program that ends before it reads all its input must not end the test by SIGPIPE.
void write_all(int fd, const std::string& text) {
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    // The mask applies to this writer thread only, so writing to a pipe whose reader is gone fails
    // with an error and ends the loop instead of killing the process.
    pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
    for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
}

[[noreturn]] void become_program(const std::string& path, const ProgramStart& start, const Pipe& in,
                                 const Pipe& out, const Pipe& err) {
    dup2(in.read_end, 0);
    dup2(out.write_end, 1);
    dup2(err.write_end, 2);
    // All six pipe descriptors are closed once they are duplicated, because a pipe reports end of
    // file only when every write end is closed.
    for (int fd : {in.read_end, in.write_end, out.read_end, out.write_end, err.read_end, err.write_end}) close(fd);
    // _exit with 126 (folder not entered) or 127 (exec failed) skips the atexit handlers and stdio
    // buffers that fork copied from the parent.
    if (!start.folder.empty() && chdir(start.folder.c_str()) != 0) _exit(126);
    for (const std::string& entry : start.environment) {
        size_t equals = entry.find('=');
        // Each entry is split at its first '=', so "A=b=c" sets A to "b=c"; the change reaches
        // only the child.
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
}

}  // namespace

ProgramEnd run_program(const std::string& path, const ProgramStart& start) {
    Pipe in, out, err;
    // The read end is closed before fork, so no process holds it and the child's first write to
    // standard output meets a broken pipe.
    if (start.output_unread) {
        close(out.read_end);
        out.read_end = -1;
    }
    pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) become_program(path, start, in, out, err);
    close(in.read_end);
    close(out.write_end);
    close(err.write_end);
    ProgramEnd end;
    end.process_id = static_cast<unsigned long>(pid);
    // Input is written and standard error read on threads while standard output is read here, so a
    // child blocked on one full pipe cannot stall the other two.
    std::thread writer(write_all, in.write_end, std::cref(start.input));
    std::thread error_reader(read_all, err.read_end, &end.errors);
    if (!start.output_unread) read_all(out.read_end, &end.output);
    writer.join();
    error_reader.join();
    int status = 0;
    // A signal death sets signal and leaves status 0; otherwise only the low 8 bits of the exit
    // status are kept.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    else end.status = static_cast<unsigned long>(WEXITSTATUS(status));
    return end;
}
