// A catalog's wording in place of one of sort's default wordings, formatted with that
// message's own arguments whenever the check lets it through. Input: the row of the table
// below (first byte), then the wording. A wording that passes takes the arguments as the
// default does, so the formatter reads nothing else and writes a bounded text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rt/format.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t OUTPUT_SIZE = 1 << 16;

using Print = int (*)(char* buffer, const char* wording);

// One default wording of each argument pattern, with arguments as sort passes them.
struct Message {
    const char* default_wording;
    Print print;
};

const Message MESSAGES[] = {
    {"Begin collecting sorted runs...\n", [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w); }},
    {"input file \"%s\"", [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, "in.txt"); }},
    {"Unknown option \"-%c\"", [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, 'q'); }},
    {"Must specify number in \"-%c%s\"",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, 'y', "x"); }},
    {"Record length in \"-%c%s\" too large: limit %d",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, 'z', "9", 400000000); }},
    {"file \"%s\": line too long: limit %d -- truncated",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, "in.txt", 2048); }},
    {"In-memory sort took %lu bytes\n",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, 123456ul); }},
    {"Output tape has %d runs (%d dummy), len=%lu\n",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, 5, 2, 99ul); }},
    {"%s: tape %d has %d runs (%d dummy), len=%lu, seek=%lu\n",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, "/tmp/sort1.aaa", 1, 3, 0, 7ul, 8ul); }},
    {"file \"%s\": line %lu: not ordered properly at:\n%S",
     [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, "in.txt", 3ul, "record"); }},
    {"Unknown error #%x", [](char* b, const char* w) { return rt::snprintf(b, OUTPUT_SIZE, w, -10); }},
};
constexpr size_t MESSAGE_COUNT = sizeof MESSAGES / sizeof MESSAGES[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Message& message = MESSAGES[data[0] % MESSAGE_COUNT];
    const std::string wording = std::string(reinterpret_cast<const char*>(data + 1), size - 1).c_str();
    require(rt::conversions_agree(message.default_wording, message.default_wording));
    if (!rt::conversions_agree(wording.c_str(), message.default_wording)) return 0;
    static char output[OUTPUT_SIZE];
    const int count = message.print(output, wording.c_str());
    // At most six fields, each at most 1000 wide around an argument of a few bytes.
    require(count >= 0 && size_t(count) <= wording.size() + 6 * 1024);
    require(size_t(count) >= OUTPUT_SIZE || std::strlen(output) == size_t(count));
    return 0;
}
