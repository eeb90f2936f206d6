// Directory listing over the platform's find-first/find-next: every name, "." and ".."
// included, with backslashes turned into slashes, lower-cased where the volume does not keep
// the letter case of names.
#include "platform/platform.h"
#include "rt/error.h"
#include "rt/glob.h"
#include "rt/process.h"
#include "rt/string.h"
#include "path_impl.h"

namespace rt {

struct Dir {
    platform::Handle listing;  // NULL_HANDLE until the first readdir
    bool started;
    bool finished;
    bool fold_names;              // the volume does not keep letter case
    char pattern[DIR_PATH_MAX + 5];  // the path, a separator and "*.*"
    DirEntry entry;
};

namespace {

bool is_drive(const char* path) { return path[0] && path[1] == ':' && !path[2]; }

void take_name(Dir* d, const platform::FoundName& found) {
    size_t n = 0;
    for (; found.name[n] && n + 1 < sizeof d->entry.d_name; ++n)
        d->entry.d_name[n] = found.name[n] == '\\' ? '/' : found.name[n];
    d->entry.d_name[n] = '\0';
    if (d->fold_names) tolower_string(d->entry.d_name);
}

}  // namespace

Dir* opendir(const char* path) {
    size_t length = strlen(path);
    if (length > DIR_PATH_MAX) {
        errnum = E_NAME_TOO_LONG;
        return nullptr;
    }
    uint32_t attributes = platform::file_attributes(path);
    if (attributes == platform::INVALID_ATTRIBUTES || !(attributes & platform::ATTR_DIRECTORY)) {
        errnum = platform::ERR_PATH_NOT_FOUND;
        return nullptr;
    }
    Dir* d = static_cast<Dir*>(malloc(sizeof(Dir)));
    if (!d) {
        errnum = platform::ERR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    strcpy(d->pattern, path);
    if (length == 0 || !(is_separator(path[length - 1]) || is_drive(path))) d->pattern[length++] = '/';
    strcpy(d->pattern + length, "*.*");
    d->fold_names = !platform::volume_preserves_case(path);
    return d;
}

DirEntry* readdir(Dir* d) {
    if (d->finished) return nullptr;
    platform::FoundName found;
    bool ok;
    if (!d->started) {
        d->started = true;
        d->listing = platform::find_first(d->pattern, &found);
        ok = d->listing != platform::NULL_HANDLE;
    } else {
        ok = platform::find_next(d->listing, &found);
    }
    if (!ok) {
        d->finished = true;
        return nullptr;
    }
    take_name(d, found);
    return &d->entry;
}

int closedir(Dir* d) {
    if (d->listing != platform::NULL_HANDLE) platform::find_close(d->listing);
    free(d);
    return 0;
}

}  // namespace rt
