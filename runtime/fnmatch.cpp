// fnmatch: one name against one pattern component.
//
// Upper-case letters of both the pattern and the name fold to their partners unless DUALCASE
// is set. "*" tries the shortest run first, and every attempt treats the start of the rest of
// the name as a start of text, so FM_PERIOD guards a period there too ("*?" fails on "a.").
// A bracket expression reports FM_BADPATTERN for a reversed range, an unknown class, a
// collating symbol of more than one character, or a missing "]".
#include "rt/ctype.h"
#include "rt/glob.h"
#include "rt/process.h"
#include "rt/string.h"
#include "ctype_impl.h"

namespace rt {
namespace {

struct Matcher {
    bool fold;
    int flags;

    unsigned char folded(unsigned char c) const {
        return fold && (char_class(c) & CC_UPPER) ? case_partner[c] : c;
    }
    bool pathname() const { return flags & FM_PATHNAME; }
    bool escapes() const { return !(flags & FM_NOESCAPE); }

    // A period at a start of text that only a literal period may match.
    bool guarded_period(const char* text, bool at_start) const {
        return (flags & FM_PERIOD) && *text == '.' && at_start;
    }
    int match(const char* p, const char* t, bool at_start) const;
    int star(const char* p, const char* t, bool at_start) const;
};

struct Bracket {
    const Matcher& m;
    const char* p;  // just after "[" (and "!")
    bool member = false;

    // Reads "[.c.]" or "[=c=]" at p; the character, or -1 when malformed.
    int symbol(char kind) {
        const char* start = p + 2;
        if (!*start || start[1] != kind || start[2] != ']') return -1;
        p = start + 3;
        return static_cast<unsigned char>(*start);
    }
    // Reads "[:name:]" at p and tests the class; false when malformed.
    bool class_member(unsigned char c) {
        const char* name = p + 2;
        const char* close = name;
        while (*close && !(close[0] == ':' && close[1] == ']')) ++close;
        if (!*close || close - name >= 16) return false;
        char buffer[16];
        memcpy(buffer, name, close - name);
        buffer[close - name] = '\0';
        int number = class_by_name(buffer);
        if (number == 0) return false;
        member = member || char_in_class(c, number);
        p = close + 2;
        return true;
    }
    // Adds the range lo..hi; false when reversed.
    bool range(int lo, int hi, unsigned char c) {
        if (lo > hi) return false;
        for (int v = lo; v <= hi && !member; ++v) member = m.folded(static_cast<unsigned char>(v)) == c;
        return true;
    }
    // One range end at p: a plain character or a collating symbol; -1 when malformed.
    int range_end() {
        if (p[0] == '[' && p[1] == '.') return symbol('.');
        if (!*p) return -1;
        return static_cast<unsigned char>(*p++);
    }
    // Scans the expression against c; FM_MATCH / FM_NOMATCH for membership, else bad.
    int scan(unsigned char c);
};

int Bracket::scan(unsigned char c) {
    bool first = true;
    int last_start = -1;  // start of the previous range, for "a-c-e"
    while (first || *p != ']') {
        if (!*p) return FM_BADPATTERN;
        int start;
        bool plain = true;
        if (p[0] == '[' && (p[1] == '.' || p[1] == '=')) {
            char kind = p[1];
            start = symbol(kind);
            if (start < 0) return FM_BADPATTERN;
            plain = kind == '.';
            member = member || start == c;
        } else if (p[0] == '[' && p[1] == ':') {
            if (!class_member(c)) return FM_BADPATTERN;
            if (p[0] == '-' && p[1] && p[1] != ']') return FM_BADPATTERN;  // range from a class
            first = false;
            last_start = -1;
            continue;
        } else if (p[0] == '-' && !first && p[1] != ']' && last_start >= 0) {
            ++p;  // "-" right after a range: a further range from the same start
            int hi = range_end();
            if (hi < 0 || !range(last_start, hi, c)) return FM_BADPATTERN;
            first = false;
            continue;
        } else {
            start = static_cast<unsigned char>(*p++);
            member = member || m.folded(static_cast<unsigned char>(start)) == c;
        }
        first = false;
        last_start = -1;
        if (p[0] == '-' && p[1] != ']' && p[1]) {
            if (!plain) return FM_BADPATTERN;  // a range cannot start at an equivalence class
            ++p;
            int hi = range_end();
            if (hi < 0 || !range(start, hi, c)) return FM_BADPATTERN;
            last_start = start;
        }
    }
    ++p;  // the closing "]"
    return member ? FM_MATCH : FM_NOMATCH;
}

int Matcher::star(const char* p, const char* t, bool at_start) const {
    if (guarded_period(t, at_start)) return FM_NOMATCH;
    while (*p == '*') ++p;
    for (;; ++t) {
        int r = match(p, t, true);
        if (r != FM_NOMATCH) return r;
        if (!*t || (pathname() && *t == '/')) return FM_NOMATCH;
    }
}

int Matcher::match(const char* p, const char* t, bool at_start) const {
    for (;;) {
        unsigned char c = folded(static_cast<unsigned char>(*t));
        bool guarded = !*t || (pathname() && *t == '/') || guarded_period(t, at_start);
        switch (*p) {
            case '\0':
                return *t ? FM_NOMATCH : FM_MATCH;
            case '*':
                return star(p, t, at_start);
            case '?':
                if (guarded) return FM_NOMATCH;
                ++p;
                break;
            case '[': {
                if (guarded) return FM_NOMATCH;
                Bracket b{*this, p + 1};
                bool negate = *b.p == '!';
                if (negate) ++b.p;
                int r = b.scan(c);
                if (r == FM_BADPATTERN) return r;
                if ((r == FM_MATCH) == negate) return FM_NOMATCH;
                p = b.p;
                break;
            }
            case '\\':
                // A backslash at the end of the pattern never matches.
                if (escapes() && !*++p) return FM_NOMATCH;
                [[fallthrough]];
            default:
                if (!*t || folded(static_cast<unsigned char>(*p)) != c) return FM_NOMATCH;
                ++p;
                break;
        }
        at_start = pathname() && *t == '/';  // after a slash the text starts anew
        ++t;
    }
}

}  // namespace

int fnmatch(const char* pattern, const char* name, int flags) {
    Matcher m{getenv("DUALCASE") == nullptr, flags};
    return m.match(pattern, name, true);
}

}  // namespace rt
