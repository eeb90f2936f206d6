// The multimedia services sndprobe needs: RIFF chunk access on a file and the default wave
// devices. Backends: media_win32.cpp over the Windows multimedia interface, media.cpp (elsewhere)
// reading RIFF files directly, with no wave devices. File offsets are 64-bit throughout.
#pragma once

#include <cstdint>

namespace media {

// A four-character code as it lies in the file, read little-endian.
using FourCC = std::uint32_t;

constexpr FourCC make_fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b) << 8 |
           static_cast<std::uint8_t>(c) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24;
}

constexpr FourCC FOURCC_RIFF = make_fourcc('R', 'I', 'F', 'F');
constexpr FourCC FOURCC_LIST = make_fourcc('L', 'I', 'S', 'T');

// riff_open flags.
constexpr std::uint32_t RIFF_READ = 0x0;           // read access
constexpr std::uint32_t RIFF_ALLOCBUF = 0x10000;   // buffered access
// riff_descend flags.
constexpr std::uint32_t RIFF_FINDCHUNK = 0x10;     // a chunk with the given id
constexpr std::uint32_t RIFF_FINDRIFF = 0x20;      // a "RIFF" chunk with the given form type

// riff_seek origins.
constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;
constexpr int SEEK_FROM_END = 2;

// Results: 0 is success.
constexpr std::uint32_t MM_OK = 0;
constexpr std::uint32_t MM_CHUNK_NOT_FOUND = 1;  // no such chunk before the end of the parent or file
constexpr std::uint32_t MM_SEEK_FAILED = 2;      // the position could not be moved
constexpr std::uint32_t MM_NO_DRIVER = 3;        // no wave device on this platform

// One chunk the file position has descended into.
struct ChunkInfo {
    FourCC id;                 // chunk identifier (searched for with RIFF_FINDCHUNK)
    std::uint32_t size;        // data size from the chunk header; "RIFF"/"LIST" count their form type
    FourCC form;               // form type of a "RIFF" or "LIST" chunk (searched for with RIFF_FINDRIFF)
    std::uint64_t data_offset; // file offset of the chunk's data, just past its 8-byte header
};

struct RiffFile;

// Opens a regular file for reading; null when it cannot be opened or is none (a FIFO, a
// device, a folder), without waiting for a FIFO's writer.
RiffFile* riff_open(const char* name, std::uint32_t flags);
// Searches from the current position, within parent when given, for the chunk chunk describes;
// on success the position is at its data (past the form type of "RIFF" and "LIST").
std::uint32_t riff_descend(RiffFile* file, ChunkInfo* chunk, const ChunkInfo* parent, std::uint32_t flags);
// Reads up to count bytes at the current position; the number read, or -1 on error.
std::int64_t riff_read(RiffFile* file, void* buffer, std::int64_t count);
// Moves the position; the new position, or -1 on error.
std::int64_t riff_seek(RiffFile* file, std::int64_t offset, int origin);
// Moves past the end of chunk and its pad byte.
std::uint32_t riff_ascend(RiffFile* file, ChunkInfo* chunk, std::uint32_t flags);
std::uint32_t riff_close(RiffFile* file, std::uint32_t flags);

// The wave format record.
struct WaveFormat {
    std::uint16_t format_tag;
    std::uint16_t channels;
    std::uint32_t samples_per_sec;
    std::uint32_t avg_bytes_per_sec;
    std::uint16_t block_align;
    std::uint16_t bits_per_sample;
    std::uint16_t extra_size;  // bytes of format-specific data after the record
};

// The header of one buffer handed to a wave device.
struct WaveHeader {
    char* data;
    std::uint32_t buffer_length;
    std::uint32_t bytes_recorded;
    std::uintptr_t user;
    std::uint32_t flags;
    std::uint32_t loops;
    WaveHeader* next;
    std::uintptr_t reserved;
};

struct WaveInDevice;
struct WaveOutDevice;
using WaveInHandle = WaveInDevice*;
using WaveOutHandle = WaveOutDevice*;

constexpr std::uint32_t WAVE_MAPPER = 0xFFFFFFFF;  // the default device

std::uint32_t wave_in_open(WaveInHandle* handle, std::uint32_t device, const WaveFormat* format,
                           std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
std::uint32_t wave_in_unprepare_header(WaveInHandle handle, WaveHeader* header, std::uint32_t size);
std::uint32_t wave_in_close(WaveInHandle handle);
std::uint32_t wave_out_open(WaveOutHandle* handle, std::uint32_t device, const WaveFormat* format,
                            std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags);
std::uint32_t wave_out_unprepare_header(WaveOutHandle handle, WaveHeader* header, std::uint32_t size);
std::uint32_t wave_out_close(WaveOutHandle handle);

}  // namespace media
