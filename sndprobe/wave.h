// TWave: the wave format sndprobe expects, the default wave devices probed with it, and the
// WAV file check that prints a file's length in samples.
#pragma once

#include <cstdint>

#include "media.h"

// ReadWaveFile results other than a sample count.
constexpr int RW_CANNOT_OPEN = 6;   // the file cannot be opened
constexpr int RW_NOT_WAVE = 7;      // not RIFF WAVE, "fmt " or "data" missing or short, no data
constexpr int RW_NOT_PCM = 8;       // format tag is not PCM
constexpr int RW_NOT_MONO = 9;      // more than one channel
constexpr int RW_WRONG_RATE = 10;   // sample rate is not the object's

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// Samples in size bytes of bits-per-sample data, in 64 bits so that large chunks do not wrap.
std::uint64_t WaveSampleCount(std::uint32_t size, std::uint16_t bits);

class TWave {
public:
    struct BufferSlot {
        char* data;
        std::int32_t length;  // set to 0, not read
    };

    explicit TWave(std::uint32_t rate);
    ~TWave();
    TWave(const TWave&) = delete;
    TWave& operator=(const TWave&) = delete;

    // Opens the default device for Format unless already open; then returns the stored result.
    bool OpenWaveIn();
    void CloseWaveIn();
    bool OpenWaveOut();
    void CloseWaveOut();

    // Checks that name is PCM mono WAV at SampleRate and prints "samples bits rate" (no newline).
    // Returns the sample count (at most INT_MAX) or one of the RW_ codes.
    int ReadWaveFile(const char* name);

    bool InOk;       // the input device accepted Format when last opened
    bool InActive;   // the input device is open: opened and not closed since
    bool OutOk;
    bool OutActive;
    media::WaveFormat Format;
    media::WaveHeader Header;
    media::WaveInHandle InHandle;
    media::WaveOutHandle OutHandle;
    BufferSlot Buffers[4];
    std::uint32_t SampleRate;
    std::uint32_t Spare;  // set to 0, not read

private:
    int CheckWaveFile(media::RiffFile* file);
};
