// gencat's source parser on a fuzzed source, with a round trip: a source that parses and
// compiles gives a catalog that catopen accepts and in which catgets finds every message
// with exactly its text, and no message where there is none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "memory_file.h"
#include "gencat.h"
#include "rt/nl_types.h"

namespace {

const char* const DEFAULT = "<default>";

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    gencat::Catalog catalog;
    std::string bytes;
    try {
        gencat::parse_source(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.msg", catalog);
        bytes = gencat::write_catalog(catalog);
    } catch (const gencat::CatalogError&) {
        return 0;
    }
    rt::nl_catd opened = rt::catopen(file.replace(bytes.data(), bytes.size()), rt::CAT_FROM_MESSAGES);
    require(opened != rt::CATD_FAILED);
    for (const auto& [set, messages] : catalog.sets) {
        for (const auto& [number, text] : messages) require(rt::catgets(opened, set, number, DEFAULT) == text);
        require(rt::catgets(opened, set, 0, DEFAULT) == DEFAULT);  // numbers start at 1
    }
    require(rt::catclose(opened) == 0);
    return 0;
}
