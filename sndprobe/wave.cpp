#include "wave.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

using namespace media;

namespace {

constexpr FourCC FOURCC_WAVE = make_fourcc('W', 'A', 'V', 'E');
constexpr FourCC FOURCC_FMT = make_fourcc('f', 'm', 't', ' ');
constexpr FourCC FOURCC_DATA = make_fourcc('d', 'a', 't', 'a');

constexpr std::int64_t kPcmRecordSize = 16;  // the part of "fmt " that every PCM file has
// Room for the whole format record and a little more; longer chunks are read only this far.
constexpr std::int64_t kFormatBufferSize = sizeof(WaveFormat) + 8;
// The data chunk is read in blocks of this size, whatever size it declares.
constexpr std::int64_t kReadBlockSize = 64 * 1024;

struct PcmRecord {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint16_t bits_per_sample;
};

std::uint16_t get_u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t get_u32(const unsigned char* p) {
    return get_u16(p) | static_cast<std::uint32_t>(get_u16(p + 2)) << 16;
}

// Positioned at the "fmt " data; false when the chunk is shorter than a PCM record or truncated.
bool ReadPcmRecord(RiffFile* file, const ChunkInfo& fmt, PcmRecord* record) {
    unsigned char bytes[kFormatBufferSize];
    const std::int64_t want = std::min<std::int64_t>(fmt.size, sizeof bytes);
    if (want < kPcmRecordSize || riff_read(file, bytes, want) != want) return false;
    *record = PcmRecord{get_u16(bytes), get_u16(bytes + 2), get_u32(bytes + 4), get_u16(bytes + 14)};
    return true;
}

// Positioned at the chunk's data: reads all of it to prove it is there, one bounded block at a
// time, since the size comes from the file. A size beyond the end of the file is refused first.
bool ReadWholeChunk(RiffFile* file, const ChunkInfo& chunk) {
    const std::int64_t here = riff_seek(file, 0, SEEK_FROM_CURRENT);
    const std::int64_t end = riff_seek(file, 0, SEEK_FROM_END);
    if (here < 0 || end - here < chunk.size || riff_seek(file, here, SEEK_FROM_START) != here) return false;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kReadBlockSize]);
    if (!block) return false;
    for (std::int64_t left = chunk.size; left > 0;) {
        const std::int64_t want = std::min(left, kReadBlockSize);
        if (riff_read(file, block.get(), want) != want) return false;
        left -= want;
    }
    return true;
}

}  // namespace

std::uint64_t WaveSampleCount(std::uint32_t size, std::uint16_t bits) {
    return std::uint64_t{size} * 8 / bits;
}

TWave::TWave(std::uint32_t rate)
    : InOk(false), InActive(false), OutOk(false), OutActive(false), Format{}, Header{}, InHandle(nullptr),
      OutHandle(nullptr), Buffers{}, SampleRate(rate), Spare(0) {
    Format.format_tag = WAVE_FORMAT_PCM;
    Format.channels = 1;
    Format.samples_per_sec = rate;
    Format.bits_per_sample = 8;
    Format.block_align = static_cast<std::uint16_t>(Format.channels * Format.bits_per_sample / 8);
    Format.avg_bytes_per_sec = rate * Format.block_align;
    Format.extra_size = 0;
    InOk = OpenWaveIn();
    CloseWaveIn();
    OutOk = OpenWaveOut();
    CloseWaveOut();
}

TWave::~TWave() {
    CloseWaveIn();
    CloseWaveOut();
    for (BufferSlot& slot : Buffers) delete[] slot.data;
}

bool TWave::OpenWaveIn() {
    if (InActive) return InOk;
    InActive = true;
    return wave_in_open(&InHandle, WAVE_MAPPER, &Format, 0, 0, 0) == MM_OK;
}

void TWave::CloseWaveIn() {
    if (!InActive) return;
    InActive = false;
    if (!InOk) return;
    wave_in_unprepare_header(InHandle, &Header, sizeof Header);
    delete[] Header.data;
    Header.data = nullptr;
    wave_in_close(InHandle);
}

bool TWave::OpenWaveOut() {
    if (OutActive) return OutOk;
    OutActive = true;
    return wave_out_open(&OutHandle, WAVE_MAPPER, &Format, 0, 0, 0) == MM_OK;
}

void TWave::CloseWaveOut() {
    if (!OutActive) return;
    OutActive = false;
    if (!OutOk) return;
    wave_out_unprepare_header(OutHandle, &Header, sizeof Header);
    delete[] Header.data;
    Header.data = nullptr;
    wave_out_close(OutHandle);
}

int TWave::ReadWaveFile(const char* name) {
    RiffFile* file = riff_open(name, RIFF_ALLOCBUF | RIFF_READ);
    if (!file) return RW_CANNOT_OPEN;
    const int result = CheckWaveFile(file);
    riff_close(file, 0);
    return result;
}

int TWave::CheckWaveFile(RiffFile* file) {
    ChunkInfo riff{};
    riff.form = FOURCC_WAVE;
    if (riff_descend(file, &riff, nullptr, RIFF_FINDRIFF) != MM_OK) return RW_NOT_WAVE;
    ChunkInfo fmt{};
    fmt.id = FOURCC_FMT;
    PcmRecord format;
    if (riff_descend(file, &fmt, &riff, RIFF_FINDCHUNK) != MM_OK || !ReadPcmRecord(file, fmt, &format))
        return RW_NOT_WAVE;
    if (format.format_tag != WAVE_FORMAT_PCM) return RW_NOT_PCM;
    if (format.channels > 1) return RW_NOT_MONO;  // 0 channels passes
    if (format.samples_per_sec != SampleRate) return RW_WRONG_RATE;
    if (format.bits_per_sample == 0) return RW_NOT_WAVE;  // no sample size to count by
    ChunkInfo data{};
    data.id = FOURCC_DATA;
    if (riff_ascend(file, &fmt, 0) != MM_OK || riff_descend(file, &data, &riff, RIFF_FINDCHUNK) != MM_OK)
        return RW_NOT_WAVE;
    if (data.size == 0 || !ReadWholeChunk(file, data)) return RW_NOT_WAVE;
    const std::uint64_t samples = WaveSampleCount(data.size, format.bits_per_sample);
    std::printf("%llu %d %d", static_cast<unsigned long long>(samples), format.bits_per_sample,
                static_cast<int>(format.samples_per_sec));
    return static_cast<int>(std::min<std::uint64_t>(samples, INT_MAX));
}
