// Reading message sources in the POSIX gencat form:
//   $set n [comment]      following messages go into set n
//   $delset n [comment]   drops set n and its messages
//   $quote [c]            c may enclose message texts; without c, quoting is off
//   $ comment             (a "$" followed by a blank, or alone)
//   n text                message n; one blank separates the number from the text
//   n                     (number alone) drops message n of the current set
// Texts take the escapes \n \t \v \b \r \f \\ \ddd (octal) and \c for the quote
// character c; a backslash at the end of a line continues the text on the next line.
#include <string>
#include <vector>

#include "gencat.h"

namespace gencat {

CatalogError::CatalogError(std::string file_name, int line_no, const std::string& what)
    : std::runtime_error(what), file(std::move(file_name)), line(line_no) {}

namespace {

constexpr int NO_QUOTE = -1;
constexpr int32_t MAX_NUMBER = INT32_MAX;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

// Physical lines without their ends; a CR before the LF is part of the line end, so that
// sources written on Windows compile to the same texts.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

class SourceParser {
public:
    SourceParser(std::string_view text, const std::string& file_name, Catalog& catalog)
        : lines(split_lines(text)), file_name(file_name), catalog(catalog) {}

    void run() {
        for (line_index = 0; line_index < lines.size(); ++line_index) {
            std::string_view line = lines[line_index];
            if (line.find_first_not_of(" \t") == std::string_view::npos)
                continue;
            if (line[0] == '$')
                directive(line.substr(1));
            else if (is_digit(line[0]))
                message(line);
            else
                fail("expected a message number or a $ directive");
        }
    }

private:
    [[noreturn]] void fail(const std::string& what) const { fail_at(line_index, what); }
    [[noreturn]] void fail_at(size_t index, const std::string& what) const {
        throw CatalogError(file_name, static_cast<int>(index + 1), what);
    }

    // A decimal number from 1 up at the front of text, which it leaves behind the digits.
    int32_t number(std::string_view& text, const char* what) const {
        if (text.empty() || !is_digit(text[0]))
            fail(std::string("expected a ") + what + " number");
        int64_t value = 0;
        while (!text.empty() && is_digit(text[0])) {
            value = value * 10 + (text[0] - '0');
            if (value > MAX_NUMBER)
                fail(std::string(what) + " number out of range (1 to 2147483647)");
            text.remove_prefix(1);
        }
        if (value == 0)
            fail(std::string(what) + " number 0 is out of range (1 to 2147483647)");
        return static_cast<int32_t>(value);
    }

    // The number of $set or $delset, then nothing or a comment after a blank.
    int32_t set_number(std::string_view rest) const {
        size_t start = rest.find_first_not_of(" \t");
        rest.remove_prefix(start == std::string_view::npos ? rest.size() : start);
        int32_t set = number(rest, "set");
        if (!rest.empty() && !is_blank(rest[0]))
            fail("unexpected text after the set number");
        return set;
    }

    void directive(std::string_view line) {
        size_t word_end = line.find_first_of(" \t");
        std::string_view word = line.substr(0, word_end);
        std::string_view rest = line.substr(word.size());
        if (word.empty())
            return;  // comment
        if (word == "set") {
            current_set = set_number(rest);
        } else if (word == "delset") {
            catalog.sets.erase(set_number(rest));
        } else if (word == "quote") {
            quote_char = rest.size() < 2 || is_blank(rest[1]) ? NO_QUOTE
                                                              : static_cast<unsigned char>(rest[1]);
        } else {
            fail("unknown directive \"$" + std::string(word) + "\"");
        }
    }

    void message(std::string_view line) {
        size_t first_line = line_index;
        int32_t id = number(line, "message");
        if (line.empty()) {
            auto set = catalog.sets.find(current_set);
            if (set != catalog.sets.end())
                set->second.erase(id);
            return;
        }
        if (!is_blank(line[0]))
            fail("expected a blank after the message number");
        std::string text = decode(line.substr(1));
        if (text.size() > MAX_TEXT)
            fail_at(first_line, "message " + std::to_string(id) + " is " +
                                    std::to_string(text.size()) +
                                    " bytes long; at most 2048 are kept");
        catalog.sets[current_set][id] = std::move(text);
        catalog.places[{current_set, id}] = {file_name, static_cast<int>(first_line + 1)};
    }

    bool is_quote(char c) const { return static_cast<unsigned char>(c) == quote_char; }

    // The message text from rest on, with its escapes resolved; continuation lines are
    // taken from the source as they come.
    std::string decode(std::string_view rest) {
        std::string text;
        bool quoted = !rest.empty() && is_quote(rest[0]);
        size_t i = quoted ? 1 : 0;
        for (;;) {
            if (i == rest.size()) {
                if (quoted)
                    fail("missing closing quote");
                return text;
            }
            char c = rest[i++];
            if (quoted && is_quote(c)) {
                if (rest.find_first_not_of(" \t", i) != std::string_view::npos)
                    fail("unexpected text after the closing quote");
                return text;
            }
            if (c == '\0')
                fail("NUL byte in a message");
            if (c != '\\') {
                text += c;
            } else if (i == rest.size()) {
                if (line_index + 1 == lines.size())
                    fail("backslash at the end of the file continues nothing");
                rest = lines[++line_index];
                i = 0;
            } else {
                text += escape(rest, i);
            }
        }
    }

    // The character of the escape whose letter is at rest[i]; i moves past it.
    char escape(std::string_view rest, size_t& i) const {
        char c = rest[i++];
        switch (c) {
            case 'n': return '\n';
            case 't': return '\t';
            case 'v': return '\v';
            case 'b': return '\b';
            case 'r': return '\r';
            case 'f': return '\f';
            case '\\': return '\\';
            default: break;
        }
        if (is_octal(c)) {
            int value = c - '0';
            for (int digits = 1; digits < 3 && i < rest.size() && is_octal(rest[i]); ++digits)
                value = value * 8 + (rest[i++] - '0');
            if (value == 0)
                fail("\\0 would end the message early");
            if (value > 255)
                fail("octal escape above \\377");
            return static_cast<char>(value);
        }
        if (is_quote(c))
            return c;
        fail(std::string("unknown escape sequence \"\\") + c + "\"");
    }

    std::vector<std::string_view> lines;
    const std::string& file_name;
    Catalog& catalog;
    size_t line_index = 0;  // physical line being read
    int32_t current_set = DEFAULT_SET;
    int quote_char = NO_QUOTE;  // the quote character as unsigned char, or NO_QUOTE
};

}  // namespace

void parse_source(std::string_view text, const std::string& file_name, Catalog& catalog) {
    SourceParser(text, file_name, catalog).run();
}

}  // namespace gencat
