/*
 * Checks ReadWaveFile and TWave against WAV files built byte by byte in a scratch folder. Probe
 * runs ReadWaveFile with standard output redirected to a file, so each case compares both the
 * returned value (a sample count, or an RW_ code) and the line that was printed. WaveSampleCount
 * is checked on its own against counts that need more than 32 bits. On POSIX, a sparse file of
 * nearly 4 GiB is read in a forked child so that the child's peak memory can be measured. TWave's
 * construction and its open and close flags are checked last.
 */
#include "wave.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "portable.h"
#include "wav_fixture.h"

using namespace wavfix;

namespace {

// The value ReadWaveFile returned, and everything it wrote to standard output during that call.
struct Outcome {
    int result;
    std::string printed;
};

// The printed line is kept in the scratch folder.
Outcome Probe(const ScratchDir& dir, const std::string& path) {
    TWave wave(8000);
    int result;
    {
        // The redirection lives in an inner scope so that its destructor flushes and restores
        // standard output before printed.txt is read below; reading the file inside the scope
        // could miss buffered text.
        StdoutTo printed(dir.Path("printed.txt"));
        result = wave.ReadWaveFile(path.c_str());
    }
    return {result, dir.Read("printed.txt")};
}

// One file shape: its bytes, the expected return value, and the expected printed line.
struct FileCase {
    const char* name;
    std::string bytes;
    int result;
    const char* printed;  // "" when rejected
};

// The two 16-byte mono 8000 Hz format chunks differ only in bits per sample; kData10 holds 10
// bytes, which is 10 samples at 8 bits.
const std::string kFmt8 = Chunk("fmt ", FmtBody(1, 1, 8000, 8));
const std::string kFmt16 = Chunk("fmt ", FmtBody(1, 1, 8000, 16));
const std::string kData10 = Chunk("data", std::string(10, '\x80'));

// Overwrites bytes 4 to 7, the RIFF size field. The file is taken by value, so the caller's string
// stays unchanged.
std::string WithRiffSize(std::string file, std::uint32_t size) { return file.replace(4, 4, Le32(size)); }

// Expected counts are data bytes * 8 / bits, as in WaveSampleCount. For example, 32000 bytes at 16
// bits gives 16000, and 3 bytes at 12 bits gives 24 / 12 = 2.
std::vector<FileCase> FileCases() {
    const std::string good = PcmWave(1, 8000, 8, 10);
    return {
        // Accepted files.
        {"16-bit mono 8000 Hz, 32000 data bytes", PcmWave(1, 8000, 16, 32000), 16000, "16000 16 8000"},
        {"8-bit, two seconds", PcmWave(1, 8000, 8, 16000), 16000, "16000 8 8000"},
        {"0 channels passes the channel check", PcmWave(0, 8000, 8, 100), 100, "100 8 8000"},
        {"12 bits per sample", PcmWave(1, 8000, 12, 3), 2, "2 12 8000"},
        {"18-byte fmt with extra-size field", Wave(Chunk("fmt ", FmtBody(1, 1, 8000, 16) + Le16(0)) +
                                                  Chunk("data", std::string(32000, '\0'))), 16000, "16000 16 8000"},
        {"fmt longer than the format record", Wave(Chunk("fmt ", FmtBody(1, 1, 8000, 8) + std::string(30, 'x')) +
                                                 kData10), 10, "10 8 8000"},
        {"odd-sized fmt and its pad byte", Wave(Chunk("fmt ", FmtBody(1, 1, 8000, 8) + "x") + kData10), 10, "10 8 8000"},
        {"odd LIST between fmt and data", Wave(kFmt8 + Chunk("LIST", "INFOabc") + kData10), 10, "10 8 8000"},
        {"odd chunk before fmt", Wave(Chunk("junk", "xyz") + kFmt8 + kData10), 10, "10 8 8000"},
        {"odd data chunk, pad byte missing at the end", Wave(kFmt8 + ChunkSized("data", 7, "1234567")), 7, "7 8 8000"},
        // The multimedia interface decides: under wine it refuses a RIFF chunk that runs past
        // the end of the file; the Linux stand-in reads what the file holds.
        ON_WINDOWS ? FileCase{"RIFF size beyond the end of the file", WithRiffSize(good, 0xFFFFFFFF), RW_NOT_WAVE, ""}
                   : FileCase{"RIFF size beyond the end of the file", WithRiffSize(good, 0xFFFFFFFF), 10, "10 8 8000"},
        {"RIFF WAVE after a RIFF of another form", Riff("AVI ", "") + good, 10, "10 8 8000"},
        // Format checks, in their order.
        {"stereo", PcmWave(2, 8000, 16, 100), RW_NOT_MONO, ""},
        {"11025 Hz", PcmWave(1, 11025, 8, 100), RW_WRONG_RATE, ""},
        {"format tag 3, mono 8000 Hz", PcmWave(1, 8000, 32, 100, 3), RW_NOT_PCM, ""},
        {"tag checked before channels and rate", PcmWave(2, 11025, 16, 100, 3), RW_NOT_PCM, ""},
        {"channels checked before rate", PcmWave(2, 11025, 16, 100), RW_NOT_MONO, ""},
        {"extensible 40-byte fmt", Wave(Chunk("fmt ", FmtBody(0xFFFE, 1, 8000, 16) + Le16(22) + std::string(22, 'e')) +
                                        kData10), RW_NOT_PCM, ""},
        {"0 bits per sample", Wave(Chunk("fmt ", FmtBody(1, 1, 8000, 0)) + kData10), RW_NOT_WAVE, ""},
        // Structure.
        {"fmt shorter than 16 bytes", Wave(Chunk("fmt ", FmtBody(1, 1, 8000, 8).substr(0, 14)) + kData10),
         RW_NOT_WAVE, ""},
        {"empty fmt", Wave(Chunk("fmt ", "") + kData10), RW_NOT_WAVE, ""},
        {"fmt truncated by the end of the file", Wave(ChunkSized("fmt ", 16, FmtBody(1, 1, 8000, 8).substr(0, 10))),
         RW_NOT_WAVE, ""},
        {"no fmt", Wave(kData10), RW_NOT_WAVE, ""},
        {"no data", Wave(kFmt8), RW_NOT_WAVE, ""},
        {"data before fmt is not searched", Wave(kData10 + kFmt8), RW_NOT_WAVE, ""},
        {"empty data", PcmWave(1, 8000, 8, 0), RW_NOT_WAVE, ""},
        {"truncated data", good.substr(0, good.size() - 1), RW_NOT_WAVE, ""},
        {"data size near 4 GiB, few bytes", Wave(kFmt8 + ChunkSized("data", 0xFFFFFFFF, "abcd")), RW_NOT_WAVE, ""},
        {"data outside the RIFF chunk", WithRiffSize(good, 4 + std::uint32_t(kFmt8.size())), RW_NOT_WAVE, ""},
        {"LIST size near 4 GiB before data", Wave(kFmt8 + ChunkSized("LIST", 0xFFFFFFFE, "INFO") + kData10),
         RW_NOT_WAVE, ""},
        {"RIFF of another form", Riff("AVI ", kFmt8 + kData10), RW_NOT_WAVE, ""},
        {"not RIFF", "This is not a sound file at all.", RW_NOT_WAVE, ""},
        {"empty file", "", RW_NOT_WAVE, ""},
        {"truncated RIFF header", good.substr(0, 10), RW_NOT_WAVE, ""},
    };
}

// Each case overwrites the same case.wav, because Write truncates the file before writing.
TEST(ReadWaveFile, FilesOfEveryShape) {
    ScratchDir dir;
    for (const FileCase& c : FileCases()) {
        SCOPED_TRACE(c.name);
        const Outcome got = Probe(dir, dir.Write("case.wav", c.bytes));
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.printed, c.printed);
    }
}

// A missing file, the scratch folder itself and the null device must all give RW_CANNOT_OPEN
// without printing anything.
TEST(ReadWaveFile, NamesThatCannotBeOpened) {
    ScratchDir dir;
    for (const std::string& name : {dir.Path("missing.wav"), dir.Path(""), std::string(NULL_DEVICE)}) {
        SCOPED_TRACE(name);
        const Outcome got = Probe(dir, name);
        EXPECT_EQ(got.result, RW_CANNOT_OPEN);
        EXPECT_EQ(got.printed, "");
    }
}

// Judging by these pairs, the count is bytes * 8 / bits. For example, 0x80000000 * 8 / 4 =
// 0x100000000, which is wider than 32 bits, so the result type must be too.
TEST(ReadWaveFile, SampleCountDoesNotWrapForLargeChunks) {
    EXPECT_EQ(WaveSampleCount(32000, 16), 16000u);
    EXPECT_EQ(WaveSampleCount(0x20000000, 8), 0x20000000u);  // 512 MiB: the product needs 33 bits
    EXPECT_EQ(WaveSampleCount(0xFFFFFFFF, 1), 0x7FFFFFFF8u);
    // Past the largest 32-bit long and unsigned long: nothing wraps where long has 32 bits.
    EXPECT_EQ(WaveSampleCount(0x80000000, 8), 0x80000000u);
    EXPECT_EQ(WaveSampleCount(0xFFFFFFFF, 8), 0xFFFFFFFFu);
    EXPECT_EQ(WaveSampleCount(0x80000000, 4), 0x100000000u);
}

#ifdef _WIN32
TEST(ReadWaveFile, DataChunkIsReadInBoundedMemory) {
    GTEST_SKIP() << "the multimedia interface's 32-bit positions refuse a 4 GiB chunk before reading it";
}
#else
// The result field is INT_MAX when the child's probe returned INT_MAX and -1 otherwise; peak_kib
// comes from the child's resource usage.
struct ChildProbe {
    Outcome outcome;
    long peak_kib;  // the child's maximum resident set
};

// Probes path in a child process, so that its peak memory is its own.
ChildProbe ProbeInChild(const ScratchDir& dir, const std::string& path) {
    // Flushing before fork keeps pending output from being written once by each process.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const Outcome got = Probe(dir, path);
        // An exit status carries only 8 bits, so the child reports pass or fail. A count of
        // 4294967040 does not fit in an int, and the expected return for it is INT_MAX. _Exit
        // skips destructors and exit handlers copied from the parent.
        std::_Exit(got.result == INT_MAX ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // A failed fork, a failed wait or a death by signal gives result -1 and peak 0, so the
    // expectations fail rather than the test hanging.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return {{-1, ""}, 0};
    // The printed line is read back from printed.txt, which the child wrote into the shared
    // folder; on Linux, ru_maxrss is counted in KiB.
    return {{WEXITSTATUS(status) == 0 ? INT_MAX : -1, dir.Read("printed.txt")}, usage.ru_maxrss};
}

// A sparse file of 4 KiB on disk whose data chunk really holds the 0xFFFFFF00 bytes it declares:
// the whole chunk is read, a bounded block at a time, never held at once.
TEST(ReadWaveFile, DataChunkIsReadInBoundedMemory) {
    ScratchDir dir;
    constexpr std::uint32_t kSize = 0xFFFFFF00;
    // The data header claims kSize bytes but carries none; the 4096-byte padding gives the file
    // real contents up to that point.
    const std::string head = Wave(kFmt8 + ChunkSized("data", kSize, ""));
    const std::string path = dir.Write("huge.wav", head + std::string(4096 - head.size(), '\0'));
    // Extending the file to head plus kSize bytes makes everything past 4096 a hole that reads as
    // zeros, so the chunk really does hold its declared size.
    ASSERT_EQ(truncate(path.c_str(), off_t(head.size()) + off_t{kSize}), 0);
    const ChildProbe got = ProbeInChild(dir, path);
    EXPECT_EQ(got.outcome.result, INT_MAX);
    EXPECT_EQ(got.outcome.printed, "4294967040 8 8000");
    EXPECT_GT(got.peak_kib, 0);
    // Holding the whole chunk at once would take about 4 GiB; the 64 MiB bound only allows reading
    // one block at a time.
    EXPECT_LT(got.peak_kib, 64 * 1024) << "KiB at the peak";
}
#endif

// The default format follows from the rate: block_align = 1 channel * 8 bits / 8 = 1, and
// avg_bytes_per_sec = 8000 * 1.
TEST(TWave, ConstructionProbesBothDevicesAndClosesThem) {
    TWave wave(8000);
    if (!ON_WINDOWS) {  // no wave devices here; on Windows the machine decides
        EXPECT_FALSE(wave.InOk);
        EXPECT_FALSE(wave.OutOk);
    }
    EXPECT_FALSE(wave.InActive);
    EXPECT_FALSE(wave.OutActive);
    const media::WaveFormat& f = wave.Format;
    EXPECT_EQ(f.format_tag, 1);
    EXPECT_EQ(f.channels, 1);
    EXPECT_EQ(f.samples_per_sec, 8000u);
    EXPECT_EQ(f.bits_per_sample, 8);
    EXPECT_EQ(f.block_align, 1);
    EXPECT_EQ(f.avg_bytes_per_sec, 8000u);
    EXPECT_EQ(f.extra_size, 0);
    EXPECT_EQ(wave.SampleRate, 8000u);
}

// OutActive becomes true even when the open fails. Setting OutOk by hand shows that a second open
// returns the stored flag without probing again, and that closing clears only the Active flag.
TEST(TWave, SecondOpenReturnsTheStoredResultAndSecondCloseDoesNothing) {
    TWave wave(8000);
    // A fresh open finds the devices as construction found them; there are none but on Windows.
    EXPECT_EQ(wave.OpenWaveOut(), ON_WINDOWS && wave.OutOk);
    EXPECT_TRUE(wave.OutActive);
    wave.OutOk = true;  // as if the device had accepted the format
    EXPECT_TRUE(wave.OpenWaveOut());
    wave.CloseWaveOut();
    EXPECT_FALSE(wave.OutActive);
    EXPECT_TRUE(wave.OutOk);
    wave.CloseWaveOut();
    EXPECT_FALSE(wave.OutActive);
    EXPECT_EQ(wave.OpenWaveIn(), ON_WINDOWS && wave.InOk);
    EXPECT_TRUE(wave.InActive);
    EXPECT_EQ(wave.OpenWaveIn(), ON_WINDOWS && wave.InOk);
    wave.CloseWaveIn();
    EXPECT_FALSE(wave.InActive);
}

}  // namespace
