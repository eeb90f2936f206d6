// The catalog compiler: message sources in the POSIX gencat form in, "<gencat>" catalog
// files out (the format that the run-time layer's catopen/catgets read).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace gencat {

inline constexpr size_t MAX_TEXT = 2048;    // bytes before the NUL that a reader keeps
inline constexpr size_t MAX_SETS = 255;     // readers keep the set count in 8 bits
inline constexpr int32_t DEFAULT_SET = 1;   // messages before any $set

using MessageSet = std::map<int32_t, std::string>;

// Where a message was last defined.
struct Place {
    std::string file;
    int line;
};

// Sets and messages in ascending number order, as the file wants them.
struct Catalog {
    std::map<int32_t, MessageSet> sets;
    std::map<std::pair<int32_t, int32_t>, Place> places;  // by set and message number
};

// A fault in a source (line > 0) or in the catalog as a whole (line 0).
struct CatalogError : std::runtime_error {
    CatalogError(std::string file, int line, const std::string& what);
    std::string file;
    int line;
};

// Adds the messages of one source to catalog; later definitions replace earlier ones.
void parse_source(std::string_view text, const std::string& file_name, Catalog& catalog);

// Fails at the first message of catalog that reference lacks, that is a numbered text
// ("N##..."), or whose conversions do not agree with the reference's wording (the checks sort
// makes before it uses a catalog's text).
void check_against(const Catalog& catalog, const Catalog& reference);

// The catalog file's bytes: magic, texts, one message table per set, set index, trailer.
std::string write_catalog(const Catalog& catalog);

}  // namespace gencat
