// Catalog wordings in place of sort's default wordings, printed the way sort prints them:
// diag_print of msg_get's wording, and diag_print of the numbered text. The catalog is
// compiled from the input and read from a file in memory. Input: the row of the table below
// (first byte), then wordings separated by NUL bytes: the first is the catalog's text of that
// row's message, the next ones those of the rows after it. Whatever the wordings, the line
// printed is the row's wording or the default, each filled with the row's own arguments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "gencat.h"
#include "memory_file.h"
#include "nl_types_impl.h"
#include "rt/diag.h"
#include "rt/error.h"
#include "rt/format.h"
#include "rt/stdio.h"
#include "stdio_impl.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t OUTPUT_SIZE = 1 << 16;
constexpr size_t TEXT_MAX = 2048;  // what the reader keeps of a catalog text
constexpr int ERROR_NUMBER = rt::E_INTERRUPT;

// One message as sort shows it: its number, default and the catalog's wording.
struct Probe {
    int number;
    const char* default_wording;
    std::string catalog_wording;
};

// The text of wording with args, as diag_print writes it after its prefix.
template <typename... Args>
std::string formatted(const char* wording, Args... args) {
    static char output[OUTPUT_SIZE];
    const bool error_suffix = *wording == '!';
    const int count = rt::snprintf(output, OUTPUT_SIZE, wording + (error_suffix ? 1 : 0), args...);
    // At most six fields, each at most 1000 wide around an argument of a few bytes.
    require(count >= 0 && size_t(count) <= std::strlen(wording) + 6 * 1024 && size_t(count) < OUTPUT_SIZE);
    require(std::strlen(output) == size_t(count));
    std::string text(output, size_t(count));
    if (error_suffix) text += std::string(": ") + rt::strerror(ERROR_NUMBER);
    return "sort: " + text + "\n";
}

char error_output[OUTPUT_SIZE];

std::string printed() {
    return {error_output, size_t(reinterpret_cast<const char*>(rt::stderr_stream->cur) - error_output)};
}

void clear_output() { rt::stream_open_string(error_output, OUTPUT_SIZE - 1, "w", rt::stderr_stream); }

template <typename... Args>
void check_message(const Probe& probe, Args... args) {
    require(rt::conversions_agree(probe.default_wording, probe.default_wording));
    const std::string by_default = formatted(probe.default_wording, args...);
    const std::string by_catalog = rt::conversions_agree(probe.catalog_wording.c_str(), probe.default_wording)
                                       ? formatted(probe.catalog_wording.c_str(), args...)
                                       : by_default;
    const std::string numbered = std::to_string(probe.number) + "##" + probe.default_wording;
    for (bool number_in_format : {false, true}) {
        clear_output();
        rt::errnum = ERROR_NUMBER;
        if (number_in_format)
            rt::diag_print(numbered.c_str(), args...);
        else
            rt::diag_print(rt::msg_get(probe.number, probe.default_wording, "E"), args...);
        const std::string line = printed();
        require(line == by_default || line == by_catalog);
    }
}

using Check = void (*)(const Probe& probe);

// One default wording of each argument pattern, with arguments as sort passes them.
struct Message {
    const char* default_wording;
    Check check;
};

const Message MESSAGES[] = {
    {"Begin collecting sorted runs...\n", [](const Probe& p) { check_message(p); }},
    {"input file \"%s\"", [](const Probe& p) { check_message(p, "in.txt"); }},
    {"Unknown option \"-%c\"", [](const Probe& p) { check_message(p, 'q'); }},
    {"Must specify number in \"-%c%s\"", [](const Probe& p) { check_message(p, 'y', "x"); }},
    {"Record length in \"-%c%s\" too large: limit %d", [](const Probe& p) { check_message(p, 'z', "9", 400000000); }},
    {"file \"%s\": line too long: limit %d -- truncated", [](const Probe& p) { check_message(p, "in.txt", 2048); }},
    {"In-memory sort took %lu bytes\n", [](const Probe& p) { check_message(p, 123456ul); }},
    {"Output tape has %d runs (%d dummy), len=%lu\n", [](const Probe& p) { check_message(p, 5, 2, 99ul); }},
    {"%s: tape %d has %d runs (%d dummy), len=%lu, seek=%lu\n",
     [](const Probe& p) { check_message(p, "/tmp/sort1.aaa", 1, 3, 0, 7ul, 8ul); }},
    {"file \"%s\": line %lu: not ordered properly at:\n%S", [](const Probe& p) { check_message(p, "in.txt", 3ul, "record"); }},
    {"Unknown error #%x", [](const Probe& p) { check_message(p, -10); }},
    {"!read error on file \"%s\"", [](const Probe& p) { check_message(p, "in.txt"); }},
};
constexpr size_t MESSAGE_COUNT = sizeof MESSAGES / sizeof MESSAGES[0];

int message_number(size_t row) { return int(row) + 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    if (size < 1) return 0;
    const size_t row = data[0] % MESSAGE_COUNT;
    const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

    gencat::Catalog catalog;
    std::string wordings[MESSAGE_COUNT];
    size_t start = 0;
    for (size_t k = 0; k < MESSAGE_COUNT && start <= input.size(); ++k) {
        const size_t end = std::min(input.find('\0', start), input.size());
        const size_t at = (row + k) % MESSAGE_COUNT;
        wordings[at] = input.substr(start, std::min(end - start, TEXT_MAX));
        catalog.sets[gencat::DEFAULT_SET][message_number(at)] = wordings[at];
        start = end + 1;
    }
    const std::string bytes = gencat::write_catalog(catalog);
    rt::msg_set_catalog(file.replace(bytes.data(), bytes.size()));
    rt::prog_name = "sort";
    const rt::Stream saved = *rt::stderr_stream;
    MESSAGES[row].check({message_number(row), MESSAGES[row].default_wording, wordings[row]});
    *rt::stderr_stream = saved;
    rt::msg_set_catalog(nullptr);
    return 0;
}
