// Deterministic mutations of a valid WAV file: every one must be read without a crash, a hang, a
// leak or an open file left behind; the sanitizer build checks the memory side.
#include "wave.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "portable.h"
#include "wav_fixture.h"

using namespace wavfix;

namespace {

constexpr int kMutants = 4000;

struct Seed {
    std::string bytes;
    std::vector<std::size_t> size_fields;  // offsets of every chunk size
};

// Touches every path: an odd chunk before "fmt ", an 18-byte "fmt ", an odd LIST, the data.
Seed MakeSeed() {
    const std::string junk = Chunk("junk", "abc");
    const std::string fmt = Chunk("fmt ", FmtBody(1, 1, 8000, 16) + Le16(0));
    const std::string list = Chunk("LIST", "INFOICMT\x05\0\0\0hello");
    const std::string data = Chunk("data", std::string(40, '\x11'));
    Seed seed{Wave(junk + fmt + list + data), {4}};
    std::size_t at = 12;
    for (const std::string* chunk : {&junk, &fmt, &list, &data}) {
        seed.size_fields.push_back(at + 4);
        at += chunk->size();
    }
    return seed;
}

class Mutator {
public:
    explicit Mutator(const Seed& seed) : seed_(seed), rng_(20240613) {}

    std::string Next() {
        std::string m = seed_.bytes;
        for (int n = 1 + Pick(4); n > 0; --n) MutateOnce(m);
        return m;
    }

private:
    std::size_t Pick(std::size_t bound) { return bound ? rng_() % bound : 0; }

    std::uint32_t Interesting32(const std::string& m) {
        const std::array<std::uint32_t, 12> values = {0, 1, 2, 15, 16, 17, 8000, 0x7FFFFFFF, 0x80000000,
                                                      0xFFFFFFFE, 0xFFFFFFFF, std::uint32_t(m.size())};
        return values[Pick(values.size())] + std::uint32_t(Pick(3)) - 1;
    }

    void MutateOnce(std::string& m) {
        switch (Pick(7)) {
        case 0:  // a random byte
            if (!m.empty()) m[Pick(m.size())] = char(rng_());
            break;
        case 1: {  // a boundary byte
            static constexpr char kBytes[] = {0, 1, 0x7F, char(0x80), char(0xFF)};
            if (!m.empty()) m[Pick(m.size())] = kBytes[Pick(sizeof kBytes)];
            break;
        }
        case 2: {  // a boundary value in a chunk size, or anywhere
            const std::size_t at = Pick(2) ? seed_.size_fields[Pick(seed_.size_fields.size())] : Pick(m.size());
            if (at + 4 <= m.size()) m.replace(at, 4, Le32(Interesting32(m)));
            break;
        }
        case 3:  // cut short
            m.resize(Pick(m.size() + 1));
            break;
        case 4:  // random bytes inserted
            m.insert(Pick(m.size() + 1), std::string(1 + Pick(9), char(rng_())));
            break;
        case 5:  // bytes removed
            if (!m.empty()) m.erase(Pick(m.size()), 1 + Pick(9));
            break;
        case 6: {  // a stretch repeated elsewhere, as duplicated or misplaced chunks
            const std::size_t from = Pick(m.size()), len = Pick(m.size() - from + 1);
            m.insert(Pick(m.size() + 1), m.substr(from, len));
            break;
        }
        }
    }

    const Seed& seed_;
    std::minstd_rand rng_;
};

// One file rewritten in place: truncating to nothing and closing makes some file systems write
// the file out each time.
class RewrittenFile {
public:
    explicit RewrittenFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "w+b")) {}
    ~RewrittenFile() {
        if (file_) std::fclose(file_);
    }
    RewrittenFile(const RewrittenFile&) = delete;
    RewrittenFile& operator=(const RewrittenFile&) = delete;

    bool Set(const std::string& bytes) {
        std::error_code error;
        if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0 ||
            std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
            return false;
        std::filesystem::resize_file(path_, bytes.size(), error);
        return !error;
    }

private:
    std::string path_;
    std::FILE* file_;
};

TEST(ReadWaveFileFuzz, MutatedFilesNeverCrashHangOrLeak) {
    ScratchDir dir;
    const Seed seed = MakeSeed();
    Mutator mutator(seed);
    const std::string path = dir.Path("mutant.wav");
    TWave wave(8000);
    std::map<int, int> results;  // result code (0 for a sample count) -> how often
    const unsigned long handles = open_handle_count();
    {
        RewrittenFile file(path);
        StdoutTo quiet(NULL_DEVICE);
        ASSERT_TRUE(file.Set(seed.bytes));
        ASSERT_EQ(wave.ReadWaveFile(path.c_str()), 40 * 8 / 16);
        for (int i = 0; i < kMutants; ++i) {
            ASSERT_TRUE(file.Set(mutator.Next()));
            const int result = wave.ReadWaveFile(path.c_str());
            ASSERT_NE(result, RW_CANNOT_OPEN) << "mutant " << i;
            ++results[result >= RW_NOT_WAVE && result <= RW_WRONG_RATE ? result : 0];
        }
    }
    EXPECT_EQ(open_handle_count(), handles);
    if (ON_WINDOWS) {  // a Windows file that a handle holds open cannot be removed
        std::error_code error;
        EXPECT_TRUE(std::filesystem::remove(path, error)) << error.message();
    }
    // The mutations reach every outcome, not only the first check.
    for (const int code : {0, RW_NOT_WAVE, RW_NOT_PCM, RW_NOT_MONO, RW_WRONG_RATE})
        EXPECT_GT(results[code], 0) << "result " << code;
}

}  // namespace
