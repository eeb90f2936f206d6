// Message catalogs and the lookup behind msg_get.
//
// A catalog file ("<gencat>" format, integers 32-bit little-endian, offsets from the start):
//   "<gencat>" NUL | texts with their NULs | message tables, one per set, entries
//   (number, text offset) in ascending order | set index at offset S, entries
//   (set, table offset) in ascending order | trailer word 1 | trailer word 2 = S.
// A set's table ends where the next set's table begins, the last one at S. Open reads the
// set index whole; a lookup reads message tables in blocks of 1024 entries through one
// process-wide cache, so a set of any size needs 8 KB, and then one text of at most 2048
// bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "rt/ctype.h"
#include "rt/diag.h"
#include "rt/error.h"
#include "rt/nl_types.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "nl_types_impl.h"
#include "platform_traits.h"
#include "process_impl.h"
#include "stdio_impl.h"
#include "word_impl.h"

namespace rt {

struct Catalog {
    int fd;                     // 10 or above, close-on-exec
    uint8_t set_count;          // entries in set_index; the format holds at most 255 sets
    uint32_t trailer_word;      // trailer word 1, kept but not interpreted
    uint32_t set_index_offset;  // where the set index starts; the last table ends here
    unsigned char* set_index;   // the set index as read (8 bytes a set), null when empty
};

namespace {

constexpr char CAT_MAGIC[] = "<gencat>";
constexpr size_t CAT_MAGIC_SIZE = sizeof CAT_MAGIC;  // the NUL belongs to it
constexpr size_t CAT_ENTRY_SIZE = 8;
constexpr size_t CAT_TRAILER_SIZE = 8;
constexpr int CAT_LOW_FD = 10;               // below stays free for the program
constexpr uint32_t CAT_BLOCK_ENTRIES = 1024;
constexpr size_t CAT_TEXT_MAX = 2048;        // bytes of a text before its NUL
constexpr uint64_t CAT_SIZE_MAX = 1 << 20;   // far above any real catalog: larger is no catalog
constexpr size_t CAT_PATH_BUFFER = 260;      // a path and its NUL
constexpr const char* CAT_DEFAULT_TEMPLATE = "/etc/nls/locale/%L/%N.cat";
constexpr const char* CAT_DEFAULT_NAME = "zeq";
constexpr int MSG_SET = 1;

struct TableEntry {
    int32_t number;
    uint32_t offset;
};

TableEntry entry_at(const unsigned char* bytes) {
    return {static_cast<int32_t>(read_le32(bytes)), read_le32(bytes + 4)};
}

// True when size bytes arrived; a read may deliver them in parts.
bool read_exactly(int fd, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        long got = read(fd, static_cast<unsigned char*>(buffer) + done, size - done);
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool seek_to(int fd, int64_t offset) { return lseek(fd, offset, SEEK_FROM_START) == offset; }

// ---- the lookup cache ---------------------------------------------------------------------

struct LookupCache {
    nl_catd catalog;         // catalog of the last lookup, null when none
    int32_t set;             // set of the last lookup
    int fd;                  // the catalog's descriptor
    int64_t table_offset;    // the set's message table
    uint32_t message_count;  // 0 also when the set is absent
    int64_t block_start;     // first entry held in block, -1 when it holds none
    unsigned char block[CAT_BLOCK_ENTRIES * CAT_ENTRY_SIZE];
    char text[CAT_TEXT_MAX + 1];  // the text of the last message found
};

LookupCache cache = {nullptr, 0, -1, 0, 0, -1, {}, {}};

constexpr int64_t NOT_FOUND = -1;

// Binary search over count entries that fetch(i, &entry) supplies: the index of the entry
// numbered key, or NOT_FOUND (also when an entry cannot be fetched).
template <typename Fetch>
int64_t search(uint32_t count, int32_t key, Fetch fetch) {
    uint32_t low = 0;
    uint32_t high = count;
    while (high > low) {
        uint32_t middle = low + (high - low) / 2;
        TableEntry entry;
        if (!fetch(middle, &entry))
            return NOT_FOUND;
        if (key == entry.number)
            return middle;
        if (key < entry.number)
            high = middle;
        else
            low = middle + 1;
    }
    return NOT_FOUND;
}

TableEntry set_entry(nl_catd catalog, uint32_t i) {
    return entry_at(catalog->set_index + i * CAT_ENTRY_SIZE);
}

// Points the cache at set of catalog, with the set's table found in the set index.
void select_set(nl_catd catalog, int32_t set) {
    cache.catalog = catalog;
    cache.set = set;
    cache.fd = catalog->fd;
    cache.message_count = 0;  // an absent set holds nothing, also on the next lookup
    cache.block_start = -1;
    auto fetch = [catalog](uint32_t i, TableEntry* entry) {
        *entry = set_entry(catalog, i);
        return true;
    };
    int64_t i = search(catalog->set_count, set, fetch);
    if (i == NOT_FOUND)
        return;
    int64_t start = set_entry(catalog, static_cast<uint32_t>(i)).offset;
    int64_t end = i + 1 < catalog->set_count ? set_entry(catalog, static_cast<uint32_t>(i + 1)).offset
                                             : catalog->set_index_offset;
    cache.table_offset = start;
    cache.message_count = end > start ? static_cast<uint32_t>((end - start) / CAT_ENTRY_SIZE) : 0;
}

// Entry i of the cached set's table, through the block buffer.
bool fetch_message_entry(uint32_t i, TableEntry* entry) {
    int64_t start = i - i % CAT_BLOCK_ENTRIES;
    if (cache.block_start != start) {
        uint32_t entries = cache.message_count - static_cast<uint32_t>(start);
        if (entries > CAT_BLOCK_ENTRIES)
            entries = CAT_BLOCK_ENTRIES;
        cache.block_start = -1;
        if (!seek_to(cache.fd, cache.table_offset + start * static_cast<int64_t>(CAT_ENTRY_SIZE)) ||
            !read_exactly(cache.fd, cache.block, entries * CAT_ENTRY_SIZE))
            return false;
        cache.block_start = start;
    }
    *entry = entry_at(cache.block + (i - start) * CAT_ENTRY_SIZE);
    return true;
}

// The text at offset in the cache's text buffer, ended within it; null when unreadable.
const char* read_text(uint32_t offset) {
    if (!seek_to(cache.fd, offset))
        return nullptr;
    long got = read(cache.fd, cache.text, sizeof cache.text);  // the text ends at its NUL
    if (got <= 0)
        return nullptr;
    size_t end = static_cast<size_t>(got) < CAT_TEXT_MAX ? static_cast<size_t>(got) : CAT_TEXT_MAX;
    cache.text[end] = '\0';  // a longer text, or one cut by the end of the file, ends here
    return cache.text;
}

const char* lookup(nl_catd catalog, int32_t set, int32_t number) {
    if (catalog != cache.catalog || set != cache.set)
        select_set(catalog, set);
    int64_t i = search(cache.message_count, number, fetch_message_entry);
    if (i == NOT_FOUND)
        return nullptr;
    TableEntry entry;
    if (!fetch_message_entry(static_cast<uint32_t>(i), &entry))
        return nullptr;
    return read_text(entry.offset);
}

bool is_catalog(nl_catd catalog) { return catalog != nullptr && catalog != CATD_FAILED; }

// ---- opening ------------------------------------------------------------------------------

// fd moved to CAT_LOW_FD or above; -1 with the duplication's error number on failure.
int move_high(int fd) {
    if (fd >= CAT_LOW_FD)
        return fd;
    int high = fcntl(fd, FC_DUPFD, CAT_LOW_FD);
    int error = errnum;
    close(fd);
    errnum = error;
    return high;
}

// A descriptor on path when it names a regular file of at most CAT_SIZE_MAX bytes: a FIFO
// or a device (/dev/stdin) is never waited for nor read.
int open_catalog_file(const char* path) {
    uint64_t size = 0;
    platform::Handle handle = platform::open_regular_file(path, &size);
    if (handle == platform::INVALID_HANDLE)
        return map_win32_error();
    if (size > CAT_SIZE_MAX) {
        platform::close_handle(handle);
        errnum = static_cast<int>(platform::ERR_FILE_TOO_LARGE);
        return -1;
    }
    int fd = fd_alloc(handle);
    if (fd < 0)
        platform::close_handle(handle);
    return fd;
}

// Magic, trailer and set index of the file open on catalog->fd.
bool read_layout(Catalog* catalog) {
    int fd = catalog->fd;
    unsigned char magic[CAT_MAGIC_SIZE];
    if (!read_exactly(fd, magic, CAT_MAGIC_SIZE) || memcmp(magic, CAT_MAGIC, CAT_MAGIC_SIZE) != 0)
        return false;
    int64_t trailer_position = lseek(fd, -static_cast<int64_t>(CAT_TRAILER_SIZE), SEEK_FROM_END);
    unsigned char trailer[CAT_TRAILER_SIZE];
    if (trailer_position < 0 || !read_exactly(fd, trailer, CAT_TRAILER_SIZE))
        return false;
    catalog->trailer_word = read_le32(trailer);
    catalog->set_index_offset = read_le32(trailer + 4);
    int64_t index_size = trailer_position - catalog->set_index_offset;
    if (index_size < 0)
        return false;
    if (index_size > 0) {
        catalog->set_index = static_cast<unsigned char*>(malloc(static_cast<size_t>(index_size)));
        if (catalog->set_index == nullptr || !seek_to(fd, catalog->set_index_offset) ||
            !read_exactly(fd, catalog->set_index, static_cast<size_t>(index_size)))
            return false;
    }
    catalog->set_count = static_cast<uint8_t>(index_size / CAT_ENTRY_SIZE);
    return true;
}

// Releases what catopen acquired; the error number stays as the failure left it.
void release(Catalog* catalog) {
    int error = errnum;
    if (catalog->fd >= 0)
        close(catalog->fd);
    free(catalog->set_index);
    free(catalog);
    errnum = error;
}

// ---- the path search ----------------------------------------------------------------------

// string_view::substr without its range check, whose exception would pull the C++ library
// into every program: pos is always within the view here.
std::string_view slice(std::string_view view, size_t pos, size_t count = std::string_view::npos) {
    size_t left = view.size() - pos;
    return {view.data() + pos, count < left ? count : left};
}

// One part of a locale name language_territory.codeset@modifier, by its template letter.
std::string_view locale_part(std::string_view locale, char letter) {
    constexpr auto NPOS = std::string_view::npos;
    switch (letter) {
        case 'l':
            for (char end : std::string_view("_.@"))
                if (size_t at = locale.find(end); at != NPOS)
                    return slice(locale, 0, at);
            return locale;
        case 't': {
            size_t at = locale.find('_');
            if (at == NPOS)
                return {};
            std::string_view rest = slice(locale, at + 1);
            size_t end = rest.find('.');
            return slice(rest, 0, end != NPOS ? end : rest.find('@'));
        }
        case 'c': {
            size_t at = locale.find('.');
            if (at == NPOS)
                return {};
            std::string_view rest = slice(locale, at + 1);
            return slice(rest, 0, rest.find('@'));
        }
        case 'm': {
            size_t at = locale.find('@');
            return at == NPOS ? std::string_view{} : slice(locale, at + 1);
        }
        default:
            return locale;
    }
}

// A locale text that would make a step out of the template's folder.
bool leaves_folder(std::string_view part) {
    return part == "." || part == ".." || part.find_first_of("/\\") != std::string_view::npos;
}

// A path being built in a fixed buffer; any text that would make it reach the buffer's
// size spoils it. A locale text that leaves its folder is never put in: the element then
// names no catalog.
struct PathBuffer {
    char text[CAT_PATH_BUFFER] = {};
    size_t length = 0;
    bool too_long = false;
    bool steps_out = false;

    void add_locale_text(std::string_view part) {
        if (leaves_folder(part))
            steps_out = true;
        else
            add(part);
    }

    void add(std::string_view part) {
        if (part.empty())
            return;
        if (too_long || part.size() >= CAT_PATH_BUFFER - length) {
            too_long = true;
            return;
        }
        memcpy(text + length, part.data(), part.size());
        length += part.size();
        text[length] = '\0';
    }
};

// One template element, up to a separator or the end, expanded into path.
void expand(std::string_view element, std::string_view name, std::string_view locale,
            PathBuffer& path) {
    for (size_t i = 0; i < element.size(); ++i) {
        char c = element[i];
        if (c != '%' || i + 1 == element.size()) {  // a lone '%' at the end stays
            path.add(slice(element, i, 1));
            continue;
        }
        char letter = element[++i];
        switch (letter) {
            case 'N': path.add(name); break;
            case 'L': path.add_locale_text(locale); break;
            case 'l': case 't': case 'c': case 'm': path.add_locale_text(locale_part(locale, letter)); break;
            case '%': path.add("%"); break;
            default: path.add(slice(element, i - 1, 2)); break;
        }
    }
}

bool has_directory_part(const char* name) {
    for (; *name != '\0'; ++name)
        if (*name == '/' || *name == '\\' || *name == ':')
            return true;
    return false;
}

// ---- the catalog of msg_get ---------------------------------------------------------------

struct MessageCatalog {
    nl_catd catalog = CATD_FAILED;  // open catalog, or CATD_FAILED
    char* name = nullptr;           // catalog name; null until chosen
    char* locale = nullptr;         // message locale of the last opening or attempt
    bool closed_at_exit = false;    // msg_close_catalog registered with atexit
};

MessageCatalog messages;

void close_message_catalog() {
    if (is_catalog(messages.catalog))
        catclose(messages.catalog);
    messages.catalog = CATD_FAILED;
}

}  // namespace

// ---- interface ----------------------------------------------------------------------------

nl_catd catopen(const char* name, int flag) {
    char* path = cat_find_path(name, flag);
    if (path == nullptr)
        return CATD_FAILED;
    auto* catalog = static_cast<Catalog*>(malloc(sizeof(Catalog)));
    if (catalog == nullptr) {
        free(path);
        return CATD_FAILED;
    }
    catalog->fd = open_catalog_file(path);
    free(path);
    if (catalog->fd >= 0)
        catalog->fd = move_high(catalog->fd);
    if (catalog->fd < 0) {
        release(catalog);
        return CATD_FAILED;
    }
    fcntl(catalog->fd, FC_SETFD, FC_CLOEXEC);
    if (!read_layout(catalog)) {
        release(catalog);
        return CATD_FAILED;
    }
    return catalog;
}

const char* catgets(nl_catd catalog, int set, int number, const char* default_text) {
    if (!is_catalog(catalog))
        return default_text;
    int saved = errnum;
    const char* text = lookup(catalog, set, number);
    errnum = saved;
    return text != nullptr ? text : default_text;
}

int catclose(nl_catd catalog) {
    if (!is_catalog(catalog))
        return -1;
    if (cache.catalog == catalog)
        cache.catalog = nullptr;  // a later catalog may get the same address
    int result = close(catalog->fd);
    catalog->fd = -1;
    release(catalog);
    return result;
}

char* cat_find_path(const char* name, int flag) {
    if (name == nullptr)
        return nullptr;
    if (has_directory_part(name))
        return strdup(name);
    const char* path_template = getenv("NLSPATH");
    if (path_template == nullptr)
        path_template = rootdir_path(CAT_DEFAULT_TEMPLATE);
    const char* locale =
        flag == CAT_FROM_LANG ? getenv("LANG") : setlocale(CAT_MESSAGES, nullptr);
    if (locale == nullptr || path_template == nullptr)
        return nullptr;
    std::string_view elements = path_template;
    for (;;) {
        size_t end = elements.find_first_of(platform::NLSPATH_SEPARATORS);
        PathBuffer path;
        expand(slice(elements, 0, end), name, locale, path);
        if (path.length == 0 && !path.too_long)
            path.add(name);  // an empty element: the name in the current directory
        if (path.too_long)
            return nullptr;  // ends the whole search
        if (!path.steps_out && platform::file_attributes(path.text) != platform::INVALID_ATTRIBUTES)
            return strdup(path.text);
        if (end == std::string_view::npos)
            return nullptr;
        elements.remove_prefix(end + 1);
    }
}

void msg_set_catalog(const char* name) {
    close_message_catalog();
    char* copy = name != nullptr ? strdup(name) : nullptr;
    free(messages.name);
    messages.name = copy;
    if (name != nullptr) {
        free(messages.locale);  // the new name is tried at the next lookup
        messages.locale = nullptr;
    }
}

void msg_close_catalog() { msg_set_catalog(nullptr); }

const char* msg_catalog_text(int number, const char* default_text) {
    const char* locale = setlocale(CAT_MESSAGES, nullptr);
    if (locale == nullptr)
        return default_text;
    if (messages.locale != nullptr && strcmp(messages.locale, locale) == 0)
        return is_catalog(messages.catalog)
                   ? catgets(messages.catalog, MSG_SET, number, default_text)
                   : default_text;  // a failed opening waits for another locale name
    close_message_catalog();
    if (messages.name == nullptr)
        msg_set_catalog(CAT_DEFAULT_NAME);
    free(messages.locale);
    messages.locale = strdup(locale);
    messages.catalog = catopen(messages.name, CAT_FROM_MESSAGES);
    if (!is_catalog(messages.catalog))
        return default_text;
    // Once is enough: the routine closes whatever catalog is open at exit, and opening
    // again after each locale change would fill the atexit table.
    if (!messages.closed_at_exit)
        messages.closed_at_exit = atexit(msg_close_catalog) == 0;
    return catgets(messages.catalog, MSG_SET, number, default_text);
}

}  // namespace rt
