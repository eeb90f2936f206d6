// WAV files built byte by byte for the tests, and a scratch folder to put them in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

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
    ScratchDir() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = "sndprobe_" + std::to_string(getpid()) + "_" + test->test_suite_name() + "_" + test->name();
        for (char& c : name) c = c == '/' ? '_' : c;  // parameterised test names hold slashes
        path_ = std::filesystem::path(testing::TempDir()) / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }

    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string file = (path_ / name).string();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace wavfix
