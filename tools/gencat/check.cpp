// Checking a catalog against a reference source, as the build checks each translation
// against the default wordings: a wording that sort would refuse fails here first, a
// numbered text ("3##...") included.
#include <string>

#include "gencat.h"
#include "rt/diag.h"
#include "rt/format.h"

namespace gencat {
namespace {

// text with its control characters written as the source writes them.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

}  // namespace

void check_against(const Catalog& catalog, const Catalog& reference) {
    for (const auto& [set, messages] : catalog.sets) {
        auto reference_set = reference.sets.find(set);
        for (const auto& [id, text] : messages) {
            const Place& place = catalog.places.at({set, id});
            const std::string name = "message " + std::to_string(id) +
                                     (set == DEFAULT_SET ? "" : " of set " + std::to_string(set));
            if (reference_set == reference.sets.end() || !reference_set->second.contains(id))
                throw CatalogError(place.file, place.line, name + " is not in the reference");
            int named;
            const char* wording;
            if (rt::numbered_text(text.c_str(), &named, &wording))
                throw CatalogError(place.file, place.line,
                                   name + ": a catalog text cannot be a numbered text (\"" +
                                       std::to_string(named) + "##...\")");
            const std::string& expected = reference_set->second.at(id);
            if (!rt::conversions_agree(text.c_str(), expected.c_str()))
                throw CatalogError(place.file, place.line,
                                   name + ": the conversions differ from the reference: " + shown(expected));
        }
    }
}

}  // namespace gencat
