// Writing the catalog file. Layout, all integers 32-bit little-endian:
//   "<gencat>" NUL | texts, each with its NUL | message tables, one per set in set order,
//   entries (number, text offset) | set index, entries (set, table offset) | trailer:
//   word 1 (0), word 2 (set-index offset).
// Readers find a set's table length from the next set's table offset (or the set-index
// offset for the last set), so the tables must lie back to back in set-index order.
#include <string>

#include "gencat.h"

namespace gencat {
namespace {

constexpr std::string_view MAGIC{"<gencat>\0", 9};
constexpr uint64_t MAX_FILE_SIZE = UINT32_MAX;  // offsets are 32-bit

void put_word(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string write_catalog(const Catalog& catalog) {
    size_t set_count = 0;
    size_t message_count = 0;
    for (const auto& [set, messages] : catalog.sets) {
        set_count += messages.empty() ? 0 : 1;  // a set without messages is left out
        message_count += messages.size();
    }
    if (set_count > MAX_SETS)
        throw CatalogError("", 0, "too many sets: " + std::to_string(set_count) +
                                      " (a catalog holds at most 255)");

    std::string out(MAGIC);
    std::map<int32_t, std::map<int32_t, uint32_t>> text_offsets;
    for (const auto& [set, messages] : catalog.sets) {
        for (const auto& [id, text] : messages) {
            text_offsets[set][id] = static_cast<uint32_t>(out.size());
            out += text;
            out += '\0';
        }
    }
    if (out.size() + 8 * (message_count + set_count + 1) > MAX_FILE_SIZE)
        throw CatalogError("", 0, "catalog too large: offsets are limited to 32 bits");

    std::map<int32_t, uint32_t> table_offsets;
    for (const auto& [set, offsets] : text_offsets) {
        table_offsets[set] = static_cast<uint32_t>(out.size());
        for (const auto& [id, offset] : offsets) {
            put_word(out, static_cast<uint32_t>(id));
            put_word(out, offset);
        }
    }
    uint32_t index_offset = static_cast<uint32_t>(out.size());
    for (const auto& [set, offset] : table_offsets) {
        put_word(out, static_cast<uint32_t>(set));
        put_word(out, offset);
    }
    put_word(out, 0);
    put_word(out, index_offset);
    return out;
}

}  // namespace gencat
