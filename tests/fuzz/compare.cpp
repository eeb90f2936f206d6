// RecordCompare and KeyCompare after finish_keys for a fuzzed key set. Input: one byte that
// picks the collation mode, the option words on the first line (split at blanks, parsed by
// the driver's parser), then up to four records, one a line.
// The order must be reflexive, antisymmetric and transitive, KeyCompare must agree with it, and
// every level's prefixes and tie prefixes must keep their contract with the full comparison.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../sort/order_contract.h"
#include "rt/ctype.h"
#include "sort_options.h"

namespace {

constexpr size_t MAX_RECORDS = 4;
// The -z default: the comparison's scratch buffers are sized once, by the first finish_keys
// in string collation, and the reader never hands it longer records.
constexpr uint32_t MAXREC = 2048;

void require(bool condition) {
    if (!condition) std::abort();
}

int sign(int r) { return (r > 0) - (r < 0); }

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

int compare(const std::string& a, const std::string& b) { return RecordCompare(a.c_str(), b.c_str()); }

void check_pair(const std::string& a, const std::string& b) {
    const int r = compare(a, b);
    require(sign(r) == -sign(compare(b, a)));
    const int k = KeyCompare(a.c_str(), b.c_str());
    require(sign(k) == -sign(KeyCompare(b.c_str(), a.c_str())));
    // Records that compare equal have equal keys; keys that differ decide the order.
    if (r == 0) require(k == 0);
    if (k != 0) require(sign(k) == sign(r));
    require(order_contract::breach(a.c_str(), b.c_str()).empty());
}

// a <= b <= c implies a <= c. Equal numbers are tie-broken on their whole spans when both
// reach their records' ends and on their integer digits otherwise; a triple that mixes the
// two rules can be cyclic by design (compare_numeric notes it), so it is left out.
void check_triple(const std::string& a, const std::string& b, const std::string& c) {
    CompareNotes notes;
    auto noted = [&](const std::string& x, const std::string& y) {
        return record_order.compare_from(x.c_str(), y.c_str(), 0, notes);
    };
    const bool chain = noted(a, b) <= 0 && noted(b, c) <= 0;
    const int ends = noted(a, c);
    if (chain && !notes.mixed_numeric_tie) require(ends <= 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_sort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));  // records are NUL-terminated
    std::vector<std::string> lines = split(text, '\n');
    std::vector<std::string> words;
    for (std::string& w : split(lines[0], ' '))
        if (!w.empty()) words.push_back(w);
    if (!fuzz::parse_sort_arguments(words)) return 0;
    options.maxrec = MAXREC;
    rt::setlocale(rt::CAT_COLLATE, data[0] & 1 ? "en_US" : "POSIX");
    finish_keys();

    std::vector<std::string> records;
    for (size_t i = 1; i < lines.size() && records.size() < MAX_RECORDS; ++i)
        records.push_back(lines[i].substr(0, MAXREC));
    for (const std::string& a : records) {
        require(compare(a, a) == 0);
        require(KeyCompare(a.c_str(), a.c_str()) == 0);
        for (const std::string& b : records) {
            check_pair(a, b);
            for (const std::string& c : records) check_triple(a, b, c);
        }
    }
    return 0;
}
