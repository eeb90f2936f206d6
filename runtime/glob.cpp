// glob: expands one wildcard word into a list of names.
//
// The pattern is walked from the left. Components without *, ? or [ are copied into the path
// buffer and form the directory prefix; at the first component with a wildcard the prefix is
// listed and every name that fnmatch accepts continues the walk with the rest of the pattern.
// "/" and "\" separate components, and so does a ":" that is the path's second character.
#include "platform/platform.h"
#include "rt/error.h"
#include "rt/glob.h"
#include "rt/process.h"
#include "rt/stdlib.h"
#include "rt/string.h"
#include "glob_impl.h"
#include "path_impl.h"

namespace rt {
namespace {

inline constexpr size_t INITIAL_CAPACITY = 8;

struct Expansion {
    int flags;
    GlobErrorRoutine on_error;
    GlobList* list;
    char* path;        // the name built so far
    size_t path_size;  // bytes the path buffer holds
};

bool has_wildcard(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '*' || text[i] == '?' || text[i] == '[') return true;
    }
    return false;
}

bool grow_path(Expansion& x, size_t needed) {
    if (needed <= x.path_size) return true;
    char* bigger = static_cast<char*>(realloc(x.path, needed));
    if (!bigger) return false;
    x.path = bigger;
    x.path_size = needed;
    return true;
}

bool exists(const char* path) { return platform::file_attributes(path) != platform::INVALID_ATTRIBUTES; }

// The directory to list for the prefix path[0, len): "." for none, and without its trailing
// separator unless that separator is the whole prefix or follows a drive's ":".
void directory_of_prefix(const char* path, size_t len, char* out) {
    if (len == 0) {
        strcpy(out, ".");
        return;
    }
    memcpy(out, path, len);
    if (is_separator(path[len - 1]) && len > 1 && path[len - 2] != ':') --len;
    out[len] = '\0';
}

int walk(Expansion& x, size_t len, const char* rest, bool wildcard_followed);

// Lists the prefix and continues the walk for every name that matches the component.
int expand_component(Expansion& x, size_t len, const char* component, size_t n, const char* rest) {
    if (!grow_path(x, len + DIR_NAME_MAX + strlen(rest) + 2)) return GL_NOSPACE;
    char* directory = static_cast<char*>(malloc(len + 2));
    if (!directory) return GL_NOSPACE;
    directory_of_prefix(x.path, len, directory);
    Dir* listing = opendir(directory);
    if (!listing) {
        bool stop = (x.on_error && x.on_error(directory, errnum) != 0) || (x.flags & GL_ERR);
        free(directory);
        return stop ? GL_ABORTED : 0;
    }
    free(directory);
    char* pattern = static_cast<char*>(malloc(n + 1));
    if (!pattern) {
        closedir(listing);
        return GL_NOSPACE;
    }
    memcpy(pattern, component, n);
    pattern[n] = '\0';
    int match_flags = FM_PERIOD | ((x.flags & GL_NOESCAPE) ? FM_NOESCAPE : 0);
    int result = 0;
    while (DirEntry* entry = readdir(listing)) {
        if (fnmatch(pattern, entry->d_name, match_flags) != FM_MATCH) continue;
        size_t name_length = strlen(entry->d_name);
        memcpy(x.path + len, entry->d_name, name_length);
        result = walk(x, len + name_length, rest, *rest != '\0');
        if (result < 0) break;
    }
    free(pattern);
    closedir(listing);
    return result;
}

// Continues the walk at rest with path[0, len) built so far.
int walk(Expansion& x, size_t len, const char* rest, bool wildcard_followed) {
    if (!grow_path(x, len + strlen(rest) + 1)) return GL_NOSPACE;
    for (;;) {
        while (is_separator(*rest) || (len == 1 && *rest == ':')) x.path[len++] = *rest++;
        size_t n = 0;
        while (rest[n] && !is_separator(rest[n]) && !(len + n == 1 && rest[n] == ':')) ++n;
        if (n == 0) break;
        if (has_wildcard(rest, n)) return expand_component(x, len, rest, n, rest + n);
        memcpy(x.path + len, rest, n);
        len += n;
        rest += n;
    }
    x.path[len] = '\0';
    if (((x.flags & GL_NOCHECK) && !wildcard_followed) || exists(x.path))
        return glob_append(x.list, x.path) ? 0 : GL_NOSPACE;
    return 0;
}

int compare_names(const void* a, const void* b) {
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

}  // namespace

bool glob_start(GlobList* list) {
    list->count = 0;
    list->reserved = 0;
    list->capacity = INITIAL_CAPACITY;
    list->base = static_cast<char**>(malloc(INITIAL_CAPACITY * sizeof(char*)));
    list->entries = list->base;
    return list->base != nullptr;
}

bool glob_append(GlobList* list, const char* text) {
    char* copy = strdup(text);
    if (!copy) return false;
    list->entries[list->count++] = copy;
    if (list->reserved + list->count == list->capacity) {
        size_t capacity = list->capacity * 2;
        char** bigger = static_cast<char**>(realloc(list->base, capacity * sizeof(char*)));
        if (!bigger) {
            free(list->entries[--list->count]);
            return false;
        }
        list->base = bigger;
        list->entries = bigger + list->reserved;
        list->capacity = capacity;
    }
    list->entries[list->count] = nullptr;
    return true;
}

int glob(const char* pattern, int flags, GlobErrorRoutine on_error, GlobList* list) {
    if (!(flags & GL_APPEND) && !glob_start(list)) return GL_NOSPACE;
    size_t first = list->count;
    Expansion x{flags, on_error, list, nullptr, 0};
    int result = walk(x, 0, pattern, false);
    free(x.path);
    if (result < 0) return result;
    size_t added = list->count - first;
    if (added > 1 && !(flags & GL_NOSORT)) qsort(list->entries + first, added, sizeof(char*), compare_names);
    if (added == 0) {
        if (!(flags & GL_NOCHECK)) return GL_NOMATCH;
        if (!glob_append(list, pattern)) return GL_NOSPACE;
    }
    list->entries[list->count] = nullptr;
    return 0;
}

void globfree(GlobList* list) {
    for (size_t i = 0; i < list->count; ++i) free(list->entries[i]);
    free(list->base);
    list->base = list->entries = nullptr;
    list->count = list->capacity = 0;
}

}  // namespace rt
