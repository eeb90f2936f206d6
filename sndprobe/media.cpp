// RIFF access done directly on the file, and wave devices that are never there.
//
// A RIFF file is a sequence of chunks: a four-character id, a 32-bit little-endian data size and
// the data, padded to an even length. "RIFF" and "LIST" chunks begin their data with a form type
// and hold further chunks. Sizes come from the file and are not trusted: offsets are computed in
// 64 bits, a search never leaves its parent chunk, and it ends at the first header that cannot be
// read, so every step moves forward and a search ends within the file.
#include "media.h"

#include <cstdio>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

struct RiffFile {
    std::FILE* stream;
};

namespace {

constexpr std::uint64_t kHeaderSize = 8;  // id and size

bool has_form_type(FourCC id) { return id == FOURCC_RIFF || id == FOURCC_LIST; }

bool read_u32(std::FILE* stream, std::uint32_t* value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, stream) != sizeof bytes) return false;
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

// Positions are off_t: 64 bits wide (the build asks for 64-bit file offsets).
constexpr std::int64_t MAX_OFFSET = std::numeric_limits<off_t>::max();

bool seek_to(std::FILE* stream, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(MAX_OFFSET) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool wanted(const ChunkInfo& want, FourCC id, FourCC form, std::uint32_t flags) {
    if (flags & RIFF_FINDRIFF) return id == FOURCC_RIFF && form == want.form;
    if (flags & RIFF_FINDCHUNK) return id == want.id;
    return true;
}

// Chunk searches need a length that does not grow and positions that can be revisited.
bool is_regular_file(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Without O_NONBLOCK the open of a FIFO would wait for a writer; on a regular file the flag
// changes nothing.
std::FILE* open_regular_file(const char* name) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE* stream = is_regular_file(fd) ? fdopen(fd, "rb") : nullptr;
    if (!stream) close(fd);
    return stream;
}

}  // namespace

RiffFile* riff_open(const char* name, std::uint32_t) {
    std::FILE* stream = open_regular_file(name);
    if (!stream) return nullptr;
    RiffFile* file = new (std::nothrow) RiffFile{stream};
    if (!file) std::fclose(stream);
    return file;
}

std::uint32_t riff_descend(RiffFile* file, ChunkInfo* chunk, const ChunkInfo* parent, std::uint32_t flags) {
    const off_t start = ftello(file->stream);
    if (start < 0) return MM_SEEK_FAILED;
    const std::uint64_t end = parent ? parent->data_offset + parent->size : UINT64_MAX;
    std::uint64_t pos = static_cast<std::uint64_t>(start);
    while (pos + kHeaderSize <= end) {
        FourCC id, form = 0;
        std::uint32_t size;
        if (!seek_to(file->stream, pos) || !read_u32(file->stream, &id) || !read_u32(file->stream, &size) ||
            (has_form_type(id) && !read_u32(file->stream, &form)))
            return MM_CHUNK_NOT_FOUND;
        const std::uint64_t data = pos + kHeaderSize;
        if (wanted(*chunk, id, form, flags)) {
            *chunk = ChunkInfo{id, size, form, data};
            return MM_OK;
        }
        pos = data + size + (size & 1);
    }
    return MM_CHUNK_NOT_FOUND;
}

std::int64_t riff_read(RiffFile* file, void* buffer, std::int64_t count) {
    if (count < 0) return -1;
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(count), file->stream);
    if (got == 0 && std::ferror(file->stream)) return -1;
    return static_cast<std::int64_t>(got);
}

std::int64_t riff_seek(RiffFile* file, std::int64_t offset, int origin) {
    static constexpr int kHostOrigin[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < SEEK_FROM_START || origin > SEEK_FROM_END || offset < -MAX_OFFSET || offset > MAX_OFFSET) return -1;
    if (fseeko(file->stream, static_cast<off_t>(offset), kHostOrigin[origin]) != 0) return -1;
    return ftello(file->stream);
}

std::uint32_t riff_ascend(RiffFile* file, ChunkInfo* chunk, std::uint32_t) {
    const std::uint64_t past = chunk->data_offset + chunk->size + (chunk->size & 1);
    return seek_to(file->stream, past) ? MM_OK : MM_SEEK_FAILED;
}

std::uint32_t riff_close(RiffFile* file, std::uint32_t) {
    std::fclose(file->stream);
    delete file;
    return MM_OK;
}

std::uint32_t wave_in_open(WaveInHandle* handle, std::uint32_t, const WaveFormat*, std::uintptr_t, std::uintptr_t,
                           std::uint32_t) {
    *handle = nullptr;
    return MM_NO_DRIVER;
}

std::uint32_t wave_in_unprepare_header(WaveInHandle, WaveHeader*, std::uint32_t) { return MM_NO_DRIVER; }

std::uint32_t wave_in_close(WaveInHandle) { return MM_NO_DRIVER; }

std::uint32_t wave_out_open(WaveOutHandle* handle, std::uint32_t, const WaveFormat*, std::uintptr_t, std::uintptr_t,
                            std::uint32_t) {
    *handle = nullptr;
    return MM_NO_DRIVER;
}

std::uint32_t wave_out_unprepare_header(WaveOutHandle, WaveHeader*, std::uint32_t) { return MM_NO_DRIVER; }

std::uint32_t wave_out_close(WaveOutHandle) { return MM_NO_DRIVER; }

}  // namespace media
