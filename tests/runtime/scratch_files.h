// A scratch directory per test, removed with everything in it, and whole-file helpers that
// go straight to the host so that they see what reached the medium.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "portable.h"

class ScratchDir {
public:
    ScratchDir() : root_(make_scratch_folder("rt-")) {}
    ~ScratchDir() { std::filesystem::remove_all(root_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

inline void write_host_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_host_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool host_file_exists(const std::string& path) { return std::filesystem::exists(path); }
