// WAV files built byte by byte for the tests, a scratch folder to put them in, and standard
// output sent elsewhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "portable.h"

namespace wavfix {

inline std::string Le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(std::uint32_t v) { return Le16(std::uint16_t(v & 0xFFFF)) + Le16(std::uint16_t(v >> 16)); }

// A chunk with its header and pad byte.
inline std::string Chunk(const std::string& id, const std::string& body) {
    std::string bytes = id + Le32(std::uint32_t(body.size())) + body;
    if (body.size() % 2) bytes += '\0';
    return bytes;
}
// A chunk header claiming size, followed by body as given (no pad).
inline std::string ChunkSized(const std::string& id, std::uint32_t size, const std::string& body) {
    return id + Le32(size) + body;
}

// The 16-byte PCM format record with consistent block alignment and byte rate.
inline std::string FmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    const std::uint16_t align = std::uint16_t(channels * bits / 8);
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits);
}

inline std::string Riff(const std::string& form, const std::string& body) {
    return "RIFF" + Le32(std::uint32_t(4 + body.size())) + form + body;
}

inline std::string Wave(const std::string& chunks) { return Riff("WAVE", chunks); }

// A complete file: "fmt " then data_bytes of silence.
inline std::string PcmWave(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::size_t data_bytes,
                           std::uint16_t tag = 1) {
    return Wave(Chunk("fmt ", FmtBody(tag, channels, rate, bits)) + Chunk("data", std::string(data_bytes, '\x80')));
}

// A folder of its own for each test, removed with everything in it afterwards.
class ScratchDir {
public:
    ScratchDir() : path_(make_scratch_folder("sndprobe_")) {}
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = (path_ / name).string();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The C library's standard output goes to the file at path until the object ends. Both hosts'
// C libraries have these descriptor calls.
class StdoutTo {
public:
    explicit StdoutTo(const std::string& path) : saved_(dup(1)) {
        std::fflush(stdout);
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        close(file);
    }
    ~StdoutTo() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    StdoutTo(const StdoutTo&) = delete;
    StdoutTo& operator=(const StdoutTo&) = delete;

private:
    int saved_;
};

}  // namespace wavfix
