// RIFF access and wave devices through the Windows multimedia interface (winmm).
//
// The interface's flags and chunk searches are the host's own (the values in media.h are the
// host's); its file positions are 32-bit, so a position that does not fit is refused here, as
// the host would refuse it, instead of being cut.
// media.h comes first: mmsystem.h defines some of its names as macros.
#include "media.h"

#include <windows.h>
#include <mmsystem.h>

#include <climits>

namespace media {

namespace {

static_assert(RIFF_READ == MMIO_READ && RIFF_ALLOCBUF == MMIO_ALLOCBUF);
static_assert(RIFF_FINDCHUNK == MMIO_FINDCHUNK && RIFF_FINDRIFF == MMIO_FINDRIFF);
static_assert(SEEK_FROM_START == SEEK_SET && SEEK_FROM_CURRENT == SEEK_CUR && SEEK_FROM_END == SEEK_END);
static_assert(sizeof(WaveHeader) == sizeof(WAVEHDR));

HMMIO host(RiffFile* file) { return reinterpret_cast<HMMIO>(file); }

MMCKINFO host_chunk(const ChunkInfo& chunk) {
    MMCKINFO info{};
    info.ckid = chunk.id;
    info.cksize = chunk.size;
    info.fccType = chunk.form;
    info.dwDataOffset = static_cast<DWORD>(chunk.data_offset);
    return info;
}

bool fits_long(std::int64_t value) { return value >= LONG_MIN && value <= LONG_MAX; }

WAVEFORMATEX host_format(const WaveFormat& format) {
    WAVEFORMATEX host{};
    host.wFormatTag = format.format_tag;
    host.nChannels = format.channels;
    host.nSamplesPerSec = format.samples_per_sec;
    host.nAvgBytesPerSec = format.avg_bytes_per_sec;
    host.nBlockAlign = format.block_align;
    host.wBitsPerSample = format.bits_per_sample;
    host.cbSize = format.extra_size;
    return host;
}

// Every failure to open a device means the same to the caller: no wave device to use.
std::uint32_t device_result(MMRESULT result) { return result == MMSYSERR_NOERROR ? MM_OK : MM_NO_DRIVER; }

WAVEHDR* host_header(WaveHeader* header) { return reinterpret_cast<WAVEHDR*>(header); }

}  // namespace

RiffFile* riff_open(const char* name, std::uint32_t flags) {
    // mmioOpenA takes a writable name buffer but only reads it when no parse flag is given.
    return reinterpret_cast<RiffFile*>(mmioOpenA(const_cast<char*>(name), nullptr, flags));
}

std::uint32_t riff_descend(RiffFile* file, ChunkInfo* chunk, const ChunkInfo* parent, std::uint32_t flags) {
    MMCKINFO info = host_chunk(*chunk);
    MMCKINFO parent_info{};
    if (parent) parent_info = host_chunk(*parent);
    if (mmioDescend(host(file), &info, parent ? &parent_info : nullptr, flags) != MMSYSERR_NOERROR)
        return MM_CHUNK_NOT_FOUND;
    *chunk = ChunkInfo{info.ckid, info.cksize, info.fccType, info.dwDataOffset};
    return MM_OK;
}

std::int64_t riff_read(RiffFile* file, void* buffer, std::int64_t count) {
    if (count < 0 || count > LONG_MAX) return -1;
    return mmioRead(host(file), static_cast<HPSTR>(buffer), static_cast<LONG>(count));
}

std::int64_t riff_seek(RiffFile* file, std::int64_t offset, int origin) {
    if (origin < SEEK_FROM_START || origin > SEEK_FROM_END || !fits_long(offset)) return -1;
    return mmioSeek(host(file), static_cast<LONG>(offset), origin);
}

std::uint32_t riff_ascend(RiffFile* file, ChunkInfo* chunk, std::uint32_t flags) {
    if (chunk->data_offset > LONG_MAX) return MM_SEEK_FAILED;
    MMCKINFO info = host_chunk(*chunk);
    return mmioAscend(host(file), &info, flags) == MMSYSERR_NOERROR ? MM_OK : MM_SEEK_FAILED;
}

std::uint32_t riff_close(RiffFile* file, std::uint32_t flags) {
    return mmioClose(host(file), flags) == MMSYSERR_NOERROR ? MM_OK : MM_SEEK_FAILED;
}

std::uint32_t wave_in_open(WaveInHandle* handle, std::uint32_t device, const WaveFormat* format,
                           std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags) {
    WAVEFORMATEX host = host_format(*format);
    HWAVEIN device_handle = nullptr;
    MMRESULT result = waveInOpen(&device_handle, device, &host, callback, instance, flags);
    *handle = reinterpret_cast<WaveInHandle>(device_handle);
    return device_result(result);
}

std::uint32_t wave_in_unprepare_header(WaveInHandle handle, WaveHeader* header, std::uint32_t size) {
    return waveInUnprepareHeader(reinterpret_cast<HWAVEIN>(handle), host_header(header), size);
}

std::uint32_t wave_in_close(WaveInHandle handle) { return waveInClose(reinterpret_cast<HWAVEIN>(handle)); }

std::uint32_t wave_out_open(WaveOutHandle* handle, std::uint32_t device, const WaveFormat* format,
                            std::uintptr_t callback, std::uintptr_t instance, std::uint32_t flags) {
    WAVEFORMATEX host = host_format(*format);
    HWAVEOUT device_handle = nullptr;
    MMRESULT result = waveOutOpen(&device_handle, device, &host, callback, instance, flags);
    *handle = reinterpret_cast<WaveOutHandle>(device_handle);
    return device_result(result);
}

std::uint32_t wave_out_unprepare_header(WaveOutHandle handle, WaveHeader* header, std::uint32_t size) {
    return waveOutUnprepareHeader(reinterpret_cast<HWAVEOUT>(handle), host_header(header), size);
}

std::uint32_t wave_out_close(WaveOutHandle handle) { return waveOutClose(reinterpret_cast<HWAVEOUT>(handle)); }

}  // namespace media
