// sort's options and key definitions through the driver's parser: the input is the argument
// list, one argument per NUL-separated piece. Whatever the parser accepts must leave options
// and keys inside the bounds that the comparison and the work area rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sort_options.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void check_keys() {
    require(key_table.count >= 0 && key_table.count <= MAX_KEYS);
    for (int i = 0; i < key_table.count; ++i) {
        const KeyField& key = key_table.keys[i];
        require(key.start_field <= MAX_POSITION && key.start_char >= 0 && key.start_char <= MAX_POSITION);
        if (key.end_flags & KF_NOEND) continue;
        // A key that ends before it starts was dropped.
        require(key.end_field <= MAX_POSITION && key.end_char >= -1 && key.end_char <= MAX_POSITION);
        require(key.end_field > key.start_field ||
                (key.end_field == key.start_field && (key.end_char < 0 || key.start_char <= key.end_char)));
    }
}

void check_options() {
    require(options.kmem >= 2 && options.kmem <= 1024);
    require(options.maxrec <= MAXREC_LIMIT);
    require(options.separator >= -1 && options.separator <= 255);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_sort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') words.emplace_back();
        else words.back() += static_cast<char>(data[i]);
    }
    if (!fuzz::parse_sort_arguments(words)) return 0;
    check_options();
    check_keys();
    finish_keys();
    require(record_order.compare != nullptr && record_order.key_compare != nullptr);
    return 0;
}
