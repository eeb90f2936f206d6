// fnmatch: one name against one pattern component.
//
// Upper-case letters of both the pattern and the name fold to their partners unless DUALCASE
// is set. "*" tries the shortest run first, and every attempt treats the start of the rest of
// the name as a start of text, so FM_PERIOD guards a period there too ("*?" fails on "a.").
// Every other element matches exactly one character, so only the latest "*" is ever tried
// longer: placing an earlier piece further right leaves the later "*" less to cover. With
// FM_PATHNAME a "*" never crosses a slash and each slash of the name is matched by the pattern's
// own, which pins every piece holding one. So a match costs at most pattern times name steps.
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
    int element(const char*& p, const char* t, bool at_start) const;
    int match(const char* p, const char* t) const;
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

// Matches the element at p (not "*" nor the end) against the character at t and on a match
// moves p past it.
int Matcher::element(const char*& p, const char* t, bool at_start) const {
    unsigned char c = folded(static_cast<unsigned char>(*t));
    bool guarded = !*t || (pathname() && *t == '/') || guarded_period(t, at_start);
    switch (*p) {
        case '?':
            if (guarded) return FM_NOMATCH;
            ++p;
            return FM_MATCH;
        case '[': {
            if (guarded) return FM_NOMATCH;
            Bracket b{*this, p + 1};
            bool negate = *b.p == '!';
            if (negate) ++b.p;
            int r = b.scan(c);
            if (r == FM_BADPATTERN) return r;
            if ((r == FM_MATCH) == negate) return FM_NOMATCH;
            p = b.p;
            return FM_MATCH;
        }
        case '\\':
            // A backslash at the end of the pattern never matches.
            if (escapes() && !*++p) return FM_NOMATCH;
            [[fallthrough]];
        default:
            if (!*t || folded(static_cast<unsigned char>(*p)) != c) return FM_NOMATCH;
            ++p;
            return FM_MATCH;
    }
}

int Matcher::match(const char* p, const char* t) const {
    bool at_start = true;
    const char* after_star = nullptr;  // the pattern after the latest "*"
    const char* star_end = nullptr;    // where that "*" stops on the current attempt
    for (;;) {
        if (*p == '*' && !guarded_period(t, at_start)) {
            while (*p == '*') ++p;
            after_star = p;
            star_end = t;
            at_start = true;
            continue;
        }
        if (!*p && !*t) return FM_MATCH;
        int r = *p && *p != '*' ? element(p, t, at_start) : FM_NOMATCH;
        if (r == FM_BADPATTERN) return r;
        if (r == FM_MATCH) {
            at_start = pathname() && *t == '/';  // after a slash the text starts anew
            ++t;
            continue;
        }
        if (!after_star || !*star_end || (pathname() && *star_end == '/')) return FM_NOMATCH;
        p = after_star;
        t = ++star_end;
        at_start = true;
    }
}

}  // namespace

int fnmatch(const char* pattern, const char* name, int flags) {
    Matcher m{getenv("DUALCASE") == nullptr, flags};
    return m.match(pattern, name);
}

}  // namespace rt
