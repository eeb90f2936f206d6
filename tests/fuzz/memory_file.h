// A file in memory with a path that the readers under test open like any other, rewritten
// for each input: a file on disk would make the disk the fuzzer's speed.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fuzz {

class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz-input", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {
        if (fd_ < 0) std::abort();
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const char* replace(const void* bytes, size_t size) {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, bytes, size, 0) != static_cast<ssize_t>(size)) std::abort();
        return path_.c_str();
    }

private:
    int fd_;
    std::string path_;
};

}  // namespace fuzz
