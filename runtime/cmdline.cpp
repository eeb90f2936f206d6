// The command-line splitter of a start-up that receives one command line (Windows).
//
// Outside quotes a blank or tab ends a word; an apostrophe or double quote opens a quote of
// its kind and is dropped, and the same character closes it. Inside double quotes, \" stands
// for a double quote; every other backslash is kept. An unterminated quote runs to the end of
// the line. *, ? and [ outside quotes mark the word for wildcard expansion.
#include "rt/process.h"
#include "rt/startup.h"
#include "rt/string.h"
#include "glob_impl.h"
#include "startup_impl.h"

namespace rt {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads one word at *line into word (as long as the rest of the line, NUL included).
bool read_word(const char*& line, char* word) {
    char quote = 0;
    bool wildcard = false;
    size_t n = 0;
    for (char c; (c = *line) != '\0'; ++line) {
        if (!quote && is_blank(c)) {
            ++line;
            break;
        }
        if ((c == '\'' || c == '"') && (!quote || quote == c)) {
            quote = quote ? 0 : c;
            continue;
        }
        if (c == '\\' && quote == '"' && line[1] == '"') ++line, c = '"';
        else if (!quote && (c == '*' || c == '?' || c == '[')) wildcard = true;
        word[n++] = c;
    }
    word[n] = '\0';
    return wildcard;
}

}  // namespace

int split_command_line(const char* line, GlobList* list) {
    char* word = static_cast<char*>(malloc(strlen(line) + 1));
    if (!word) return GL_NOSPACE;
    int result = 0;
    for (;;) {
        while (is_blank(*line)) ++line;
        if (!*line) break;
        bool wildcard = read_word(line, word);
        if (wildcard) result = glob(word, GL_NOCHECK | GL_APPEND, nullptr, list);
        else if (!glob_append(list, word)) result = GL_NOSPACE;
        if (result != 0) break;
    }
    free(word);
    return result;
}

}  // namespace rt
