// Diagnostics and message texts. A numbered text ("3581##!memory allocation failure")
// carries its catalog number before its default wording; a wording that starts with '!'
// asks for ": " and the text of the error number saved at the start of the diagnostic.
#include "rt/diag.h"

#include <cstdarg>

#include "platform/platform.h"
#include "rt/ctype.h"
#include "rt/error.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/stdlib.h"
#include "rt/string.h"
#include "nl_types_impl.h"

namespace rt {

const char* prog_name = nullptr;

bool numbered_text(const char* text, int* number, const char** wording) {
    const int saved = errnum;  // strtol may note an overflow
    char* end;
    *number = strtol(text, &end, 0);
    errnum = saved;
    if (end[0] != '#' || end[1] != '#') return false;
    *wording = end + 2;
    return true;
}

const char* msg_resolve(const char* text) {
    int number;
    const char* wording;
    return numbered_text(text, &number, &wording) ? msg_get(number, wording, "") : text;
}

namespace {

// Row -code-1 holds the text of the layer's own negative code.
constexpr const char* OWN_ERROR_TEXTS[] = {
    "641##unknown error",           "4029##name too long",      "0##illegal seek",
    "695##argument too large",      "696##result too large",    "697##no such process",
    "698##no space left on device", "699##directory not empty", "4837##interrupt",
};
constexpr int OWN_ERROR_COUNT = sizeof OWN_ERROR_TEXTS / sizeof OWN_ERROR_TEXTS[0];

constexpr int SYSTEM_TEXT_SIZE = 256;
constexpr int UNKNOWN_TEXT_SIZE = 56;

}  // namespace

const char* strerror(int code) {
    static char system_text[SYSTEM_TEXT_SIZE];
    static char unknown_text[UNKNOWN_TEXT_SIZE];
    if (code < 0) {
        const int row = -(code + 1);
        if (row < OWN_ERROR_COUNT) return msg_resolve(OWN_ERROR_TEXTS[row]);
        // Cut to the buffer: a catalog's wording may be longer than the default.
        snprintf(unknown_text, sizeof unknown_text, msg_get(0, "Unknown error #%x", "E"), code);
        return unknown_text;
    }
    if (code == static_cast<int>(platform::ERR_INVALID_BLOCK_LENGTH)) {
        return "Unsupported block size on write, or incorrect block size on read";
    }
    platform::system_message(static_cast<uint32_t>(code), system_text, sizeof system_text);
    return system_text;
}

int diag_print(const char* format, ...) {
    const int saved = errnum;
    if (prog_name != nullptr) fprintf(stderr_stream, "%s: ", prog_name);
    const char* text = msg_resolve(format);
    const bool error_suffix = *text == '!';
    if (error_suffix) ++text;
    va_list args;
    va_start(args, format);
    vfprintf(stderr_stream, text, args);
    va_end(args);
    if (error_suffix) {
        const char* error_text = strerror(saved);
        if (*error_text != '\0')
            fprintf(stderr_stream, ": %s", error_text);
        else
            fprintf(stderr_stream, ": errno = %d", saved);
    }
    const int result = putc('\n', stderr_stream);
    errnum = saved;
    return result;
}

// The error number is the same afterwards: a failed catalog lookup is no failure of the caller's.
// A catalog wording becomes a format with the default's arguments, so it must take them alike.
// A numbered catalog text is refused: diag_print would resolve it again into another message,
// whose lookup overwrites the text its default points into, and print a wording never checked.
const char* msg_get(int number, const char* default_text, const char* /*kind*/) {
    int saved = errnum;
    const char* text = msg_catalog_text(number, default_text);
    errnum = saved;
    int named_number;
    const char* named_wording;
    if (numbered_text(text, &named_number, &named_wording)) return default_text;
    return conversions_agree(text, default_text) ? text : default_text;
}

char* strdup_diag(const char* text) {
    char* copy = strdup(text);
    if (copy == nullptr) diag_print(msg_get(3581, "!memory allocation failure", "E"));
    return copy;
}

}  // namespace rt
