// Buffered streams over descriptors. One buffer serves both directions; mark is the buffer
// position that matches the descriptor's file position, so [cur, mark) is read-ahead and
// [mark, cur) is output still to be written, and a stream changes direction by dropping the
// one or writing out the other. The buffer window lines up with file offsets that are
// multiples of its size and starts over at base only when it is used up.
//
// Text mode (CR LF on the medium): on input the fast path is cut short before every CR and
// Ctrl-Z, so only stream_fill sees them; a CR reads one character ahead, and the pair CR LF
// becomes LF while a lone CR stays and the character after it is kept in lookahead. Ctrl-Z
// is dropped wherever it stands. On output LF always takes stream_put, which puts CR first.
#include "platform_traits.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/string.h"
#include "rt/word.h"
#include "process_impl.h"
#include "stdio_impl.h"

namespace rt {
namespace {

constexpr int LF = '\n';
constexpr int CR = '\r';
constexpr int CTRL_Z = 26;
// The host's line ends decide whether streams translate unless the mode says.
constexpr unsigned DEFAULT_TRANSLATION = platform::TEXT_MODE_BY_DEFAULT ? ST_TEXT : 0;
constexpr int NEW_FILE_MODE = 0x1B6;

constexpr Stream standard_stream(int fd) {
    return Stream{nullptr, 0,  nullptr, nullptr, nullptr, nullptr,
                  fd,      ST_INUSE | DEFAULT_TRANSLATION, -1, -1};
}

uint32_t table_bit(const Stream* s) {
    ptrdiff_t index = s - stream_table;
    return index >= 0 && index < STREAM_TABLE_SIZE ? uint32_t(1) << index : 0;
}

void write_out_line_buffered() {
    for (int i = 0; linebuf_pending != 0 && i < STREAM_TABLE_SIZE; ++i)
        if (linebuf_pending & (uint32_t(1) << i)) stream_write_out(&stream_table[i]);
}

int fail(Stream* s, unsigned flag) {
    s->flags |= flag;
    return EOF_CHAR;
}

// pre: base is null.
[[gnu::cold]] int read_unbuffered(Stream* s) {
    unsigned char byte;
    long n = read(s->fd, &byte, 1);
    if (n < 0) return fail(s, ST_ERR);
    if (n == 0) return fail(s, ST_EOF);
    return byte;
}

// pre: base is set. Refills when nothing is left to take, then takes one byte.
int take_buffered(Stream* s) {
    if (s->mark < s->cur) stream_write_out(s);
    s->cnt = int(s->mark - s->cur);
    if (s->cnt <= 0) {
        if (s->flags & ST_STRING) return fail(s, ST_EOF);
        if (s->mark == s->end) s->cur = s->valid = s->mark = s->base;
        long n = read(s->fd, s->mark, size_t(s->end - s->mark));
        if (n < 0) return fail(s, ST_ERR);
        if (n == 0) return fail(s, ST_EOF);
        s->cnt = int(n);
        s->mark += n;
    }
    --s->cnt;
    int c = *s->cur++;
    if (s->flags & ST_TEXT) {
        // Cut the fast path short before the next CR or Ctrl-Z.
        const void* cr = memchr(s->cur, CR, size_t(s->cnt));
        if (cr) s->cnt = int(static_cast<const unsigned char*>(cr) - s->cur);
        const void* ctrl_z = memchr(s->cur, CTRL_Z, size_t(s->cnt));
        if (ctrl_z) s->cnt = int(static_cast<const unsigned char*>(ctrl_z) - s->cur);
    }
    return c;
}

// pre: base is null.
[[gnu::cold]] int put_unbuffered(unsigned char byte, Stream* s) {
    static const unsigned char cr = CR;
    if ((s->flags & ST_TEXT) && byte == LF && write(s->fd, &cr, 1) <= 0) return fail(s, ST_ERR);
    if (write(s->fd, &byte, 1) <= 0 && byte != CTRL_Z) return fail(s, ST_ERR);
    return byte;
}

Stream* free_entry() {
    for (Stream& s : stream_table)
        if (!(s.flags & ST_INUSE)) return &s;
    return nullptr;
}

// Copies src to dst up to the first LF, at most n bytes; returns the bytes copied. Eight
// bytes at a time while a word holds no LF.
size_t copy_before_lf(unsigned char* dst, const unsigned char* src, size_t n) {
    size_t i = 0;
    for (; i + sizeof(uint64_t) <= n; i += sizeof(uint64_t)) {
        const uint64_t word = load_word(src + i);
        if (has_zero_byte(word ^ byte_pattern(LF))) break;
        __builtin_memcpy(dst + i, &word, sizeof word);  // fixed size: one store, no call
    }
    for (; i < n && src[i] != LF; ++i) dst[i] = src[i];
    return i;
}

bool mode_has(const char* mode, char c) {
    return mode[1] != '\0' && (mode[1] == c || mode[2] == c);
}

bool mode_known(const char* mode) { return mode[0] == 'r' || mode[0] == 'w' || mode[0] == 'a'; }

// s, a free entry, becomes the stream over fd.
Stream* attach(Stream* s, int fd, const char* mode) {
    unsigned translation = mode_has(mode, 't')   ? ST_TEXT
                           : mode_has(mode, 'b') ? 0
                                                 : DEFAULT_TRANSLATION;
    *s = Stream{nullptr, 0, nullptr, nullptr, nullptr, nullptr, fd, translation | ST_INUSE, -1, -1};
    return s;
}

}  // namespace

constinit Stream stream_table[STREAM_TABLE_SIZE] = {standard_stream(0), standard_stream(1),
                                                    standard_stream(2)};
uint32_t linebuf_pending = 0;

// pre: the inline get found cnt <= 0.
int stream_fill(Stream* s) {
    if (!(s->flags & ST_BUFSET)) stream_setup(s);
    if (s->unget != EOF_CHAR) {
        int c = s->unget;
        s->unget = EOF_CHAR;
        return c;
    }
    write_out_line_buffered();
    for (;;) {
        int c;
        if (s->lookahead != EOF_CHAR && s->lookahead != LF) {
            c = s->lookahead;
            s->lookahead = EOF_CHAR;
        } else {
            c = s->base ? take_buffered(s) : read_unbuffered(s);
            if (c == EOF_CHAR) return EOF_CHAR;
        }
        if (!(s->flags & ST_TEXT)) return c;
        if (c == CTRL_Z) continue;
        if (c == CR && s->lookahead != LF) {
            s->lookahead = LF;  // marks the look-ahead in progress for the nested call
            int next = stream_fill(s);
            if (next == LF) {
                s->lookahead = EOF_CHAR;
                return LF;
            }
            s->lookahead = next;
            s->cnt = 0;
        }
        return c;
    }
}

// pre: c is LF or cnt >= 0.
int stream_put(int c, Stream* s) {
    if (!(s->flags & ST_BUFSET)) stream_setup(s);
    s->unget = EOF_CHAR;
    unsigned char byte = static_cast<unsigned char>(c);
    if (!s->base) return put_unbuffered(byte, s);
    if (s->mark > s->cur) stream_drop_readahead(s);
    if ((s->flags & ST_TEXT) && byte == LF && stream_put(CR, s) == EOF_CHAR) return EOF_CHAR;
    if (s->cur == s->end) {
        if (s->flags & ST_STRING) return fail(s, ST_ERR);  // the caller's buffer is full
        stream_write_out(s);
    }
    s->cnt = int(s->cur - s->end) + 1;
    *s->cur++ = byte;
    if (s->flags & ST_LINEBUF) {
        if (byte == LF)
            stream_write_out(s);
        else
            linebuf_pending |= table_bit(s);
    }
    return byte;
}

// A short write stops here, except at a Ctrl-Z byte that a device refused; bytes that could
// not be written are dropped and ST_ERR tells so.
void stream_write_out(Stream* s) {
    if (s->flags & ST_STRING) return;  // the output already is where it belongs
    s->cnt = 0;
    if (s->flags & ST_LINEBUF) linebuf_pending &= ~table_bit(s);
    unsigned char* p = s->mark;
    s->mark = s->cur;
    long n = s->cur - p;
    while (n > 0) {
        long written = write(s->fd, p, size_t(n));
        if (written < 0) break;
        p += written;
        if (written < n) {
            if (*p != CTRL_Z) break;
            ++p;
        }
        n = s->cur - p;
    }
    s->mark = p;
    if (n > 0) {
        s->flags |= ST_ERR;
        s->cur = p;
    }
    if (s->cur == s->end) s->cur = s->mark = s->valid = s->base;
}

void stream_drop_readahead(Stream* s) {
    if (!s->base || s->mark <= s->cur) return;
    lseek(s->fd, s->cur - s->mark, SEEK_FROM_CURRENT);
    s->cnt = 0;
    s->mark = s->cur;
}

// Probing the descriptor is no failure of the caller's, so errnum is left as it was.
void stream_setup(Stream* s) {
    int saved = errnum;
    if (isatty(s->fd) != 0)
        s->flags |= ST_CONSOLE;
    else
        s->flags &= ~ST_CONSOLE;
    bool line = s == stderr_stream || (s->flags & ST_CONSOLE);
    setvbuf(s, nullptr, line ? BUF_LINE : BUF_FULL, STREAM_BUFFER_SIZE);
    errnum = saved;
}

int setvbuf(Stream* s, char* buffer, int mode, size_t size) {
    arm_stream_exit_hook();
    if ((s->flags & (ST_INUSE | ST_BUFSET)) != ST_INUSE) return -1;
    if (mode == BUF_NONE) {
        s->base = s->end = nullptr;
        s->flags |= ST_BUFSET;
        return 0;
    }
    // cnt holds minus the free space, so the size must fit an int.
    if ((mode != BUF_LINE && mode != BUF_FULL) || size == 0 || size > size_t(INT32_MAX)) return -1;
    unsigned bits = unsigned(mode);
    if (!buffer) {
        buffer = static_cast<char*>(malloc(size));
        if (!buffer) return -1;
        bits |= ST_OWNBUF;
    }
    s->base = reinterpret_cast<unsigned char*>(buffer);
    s->end = s->base + size;
    s->flags |= bits;
    int saved = errnum;
    int64_t position = lseek(s->fd, 0, SEEK_FROM_CURRENT);
    if (position < 0) {
        position = 0;
        errnum = saved;
    }
    s->cur = s->mark = s->valid = s->base + uint64_t(position) % size;
    return 0;
}

void setbuf(Stream* s, char* buffer) {
    if (buffer)
        setvbuf(s, buffer, BUF_FULL, STREAM_BUFFER_SIZE);
    else
        setvbuf(s, nullptr, BUF_NONE, 0);
}

Stream* fopen(const char* path, const char* mode) {
    if (!mode_known(mode)) return nullptr;
    Stream* s = free_entry();
    if (!s) return nullptr;
    int oflag = mode_has(mode, '+') ? OF_RDWR : mode[0] == 'r' ? OF_RDONLY : OF_WRONLY;
    if (mode[0] == 'w') oflag |= OF_CREAT | OF_TRUNC;
    if (mode[0] == 'a') oflag |= OF_CREAT | OF_APPEND;
    int fd = open(path, oflag, NEW_FILE_MODE);
    if (fd < 0) return nullptr;
    return attach(s, fd, mode);
}

Stream* fdopen(int fd, const char* mode) {
    if (!mode_known(mode)) return nullptr;
    Stream* s = free_entry();
    return s ? attach(s, fd, mode) : nullptr;
}

int fclose(Stream* s) {
    if (!(s->flags & ST_INUSE)) return -1;
    int result = fflush(s);
    if (close(s->fd) < 0) result = -1;
    if (s->flags & ST_OWNBUF) free(s->base);
    *s = Stream{};
    return result;
}

int fflush(Stream* s) {
    if (!s) {
        for (Stream& entry : stream_table)
            if (entry.flags & ST_INUSE) fflush(&entry);
        return 0;
    }
    s->unget = EOF_CHAR;
    s->flags &= ~ST_EOF;
    if (s->mark > s->cur)
        stream_drop_readahead(s);
    else if (s->mark < s->cur)
        stream_write_out(s);
    return (s->flags & ST_ERR) ? -1 : 0;
}

void close_all_streams() {
    for (Stream& entry : stream_table)
        if (entry.flags & ST_INUSE) fclose(&entry);
}

// The inline get leaves the buffered bytes alone while cnt is 0, and stream_fill returns the
// pushed-back character before anything else.
int ungetc(int c, Stream* s) {
    if (c == EOF_CHAR || s->unget != EOF_CHAR) return EOF_CHAR;
    s->unget = static_cast<unsigned char>(c);
    s->cnt = 0;
    s->flags &= ~ST_EOF;
    return s->unget;
}

size_t fread(void* buffer, size_t size, size_t count, Stream* s) {
    if (size == 0 || count == 0) return 0;
    unsigned char* p = static_cast<unsigned char*>(buffer);
    size_t total = size * count;
    size_t taken = 0;
    for (int c; taken < total && (c = getc(s)) != EOF_CHAR; ++taken)
        p[taken] = static_cast<unsigned char>(c);
    return taken / size;
}

// The runs that the inline put form would take one by one are copied at once; a byte with
// no room before it takes stream_put, as with putc, and so does an LF where stream_put does
// more than store it (translation, line buffering).
[[gnu::cold]] size_t stream_put_bytes(Stream* s, const void* data, size_t n) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const bool plain_lf = !(s->flags & (ST_TEXT | ST_LINEBUF));
    size_t put = 0;
    while (put < n) {
        if (s->cnt < 0) {
            const size_t room = size_t(-int64_t(s->cnt));
            const size_t span = room < n - put ? room : n - put;
            size_t run = span;
            if (plain_lf)
                memcpy(s->cur, p + put, span);
            else
                run = copy_before_lf(s->cur, p + put, span);
            s->cur += run;
            s->cnt += int(run);
            put += run;
            if (put == n) break;
        }
        if (stream_put(p[put], s) == EOF_CHAR) break;
        ++put;
    }
    return put;
}

[[gnu::cold]] size_t stream_put_line(Stream* s, const void* data, size_t n) {
    size_t put = stream_put_bytes(s, data, n);
    if (put == n && stream_put(LF, s) != EOF_CHAR) ++put;
    return put;
}

size_t fwrite(const void* buffer, size_t size, size_t count, Stream* s) {
    if (size == 0 || count == 0) return 0;
    return stream_write(s, buffer, size * count) / size;
}

int fputs(const char* text, Stream* s) {
    const size_t length = strlen(text);
    return stream_write(s, text, length) == length ? 0 : -1;
}

int fseek(Stream* s, int64_t offset, int whence) {
    const int pushed_back = s->unget != EOF_CHAR;
    if (s->mark < s->cur) {
        fflush(s);
    } else {
        s->flags &= ~ST_EOF;
        s->cnt = 0;
        s->unget = s->lookahead = EOF_CHAR;
    }
    int64_t move = offset;  // relative to the descriptor's position
    bool known = true;
    if (whence == SEEK_FROM_START) {
        int64_t position = lseek(s->fd, 0, SEEK_FROM_CURRENT);
        known = position >= 0;
        move = offset - position;
    } else if (whence == SEEK_FROM_CURRENT) {
        offset -= s->mark - s->cur + pushed_back;
        move = offset;
    }
    // Inside the window the bytes are at hand: no system call, and the next get recounts.
    bool relative = whence == SEEK_FROM_START || whence == SEEK_FROM_CURRENT;
    if (known && relative && !(s->flags & ST_CONSOLE) && s->base &&
        move >= s->valid - s->mark && move <= 0) {
        s->cur = s->mark + move;
        return 0;
    }
    if (lseek(s->fd, offset, whence) < 0) return -1;
    if (s->base) s->cur = s->mark = s->valid = s->base;
    return 0;
}

int64_t ftell(Stream* s) {
    int64_t position = lseek(s->fd, 0, SEEK_FROM_CURRENT);
    return position < 0 ? -1 : position - (s->mark - s->cur) - (s->unget != EOF_CHAR);
}

void rewind(Stream* s) {
    fseek(s, 0, SEEK_FROM_START);
    s->flags &= ~(ST_EOF | ST_ERR);
}

int stream_read_line(char* buffer, int length, Stream* s) {
    if (length <= 1) {
        buffer[0] = '\0';
        return RL_FULL;
    }
    int n = 0;
    for (;;) {
        if (n >= length - 1) {
            buffer[n] = '\0';
            return RL_FULL;
        }
        int c = getc(s);
        if (c == EOF_CHAR) {
            if (s->flags & ST_ERR) return RL_ERROR;
            if (n == 0) return RL_END;
            buffer[n] = '\0';
            return RL_PARTIAL;
        }
        buffer[n++] = char(c);
        if (c == LF) {
            buffer[n] = '\0';
            return RL_LINE;
        }
        if (c == '\0') return RL_NUL;
    }
}

Stream* stream_open_string(char* buffer, int length, const char*, Stream* record) {
    unsigned char* start = reinterpret_cast<unsigned char*>(buffer);
    *record = Stream{start, -length, start, start, start + length, start + length,
                     -1,    ST_INUSE | ST_STRING | ST_BUFSET, -1, -1};
    return record;
}

}  // namespace rt
