// The record reader over arbitrary bytes through a memory file. Input: a flag byte (bit 0:
// raw, as for a tape), -z as a 16-bit little-endian word, the stream buffer's size (1 to
// 256, so that lines cross buffer ends), then the file's bytes. Every line comes back cut to
// -z characters with the count of bytes it took; in line mode a NUL byte ends the run at the
// line that holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "memory_file.h"
#include "records.h"
#include "rt/stdio.h"
#include "sort_options.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// The lines of text, each with whether a newline ended it.
std::vector<std::pair<std::string_view, bool>> lines_of(std::string_view text) {
    std::vector<std::pair<std::string_view, bool>> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end), end != std::string_view::npos);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_sort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    constexpr size_t HEADER = 4;
    if (size < HEADER) return 0;
    const int raw = data[0] & 1;
    options.maxrec = data[1] | data[2] << 8;
    const size_t buffer_size = size_t(data[3]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + HEADER), size - HEADER);

    rt::Stream* stream = rt::fopen(file.replace(text.data(), text.size()), "r");
    require(stream != nullptr);
    require(rt::setvbuf(stream, nullptr, rt::BUF_FULL, buffer_size) == 0);
    std::vector<char> record(options.maxrec + 1);
    LineCount = 0;
    uint64_t lines_read = 0;
    bool run_ended = false;
    for (const auto& [line, ended] : lines_of(text)) {
        const bool binary = !raw && line.find('\0') != std::string_view::npos;
        long taken = 0;
        run_ended = !fuzz::runs_through([&] { taken = ReadRecord(record.data(), stream, "f", raw); });
        require(run_ended == binary);
        if (run_ended) break;
        require(taken == long(line.size() + ended));
        const size_t kept = line.size() < options.maxrec ? line.size() : options.maxrec;
        require(std::string_view(record.data(), kept) == line.substr(0, kept) && record[kept] == '\0');
        ++lines_read;
    }
    if (!run_ended) {
        long taken = -1;
        require(fuzz::runs_through([&] { taken = ReadRecord(record.data(), stream, "f", raw); }) && taken == 0);
    }
    require(LineCount == (raw ? 0 : lines_read));
    rt::fclose(stream);
    return 0;
}
