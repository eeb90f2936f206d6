// Buffered byte streams over descriptors, and the descriptor calls beneath them.
// The Stream record, its flag bits and the inline get/put forms are interface:
// sort reads cur/cnt directly and tests/clears ST_EOF and ST_ERR itself.
#pragma once
#include <cstddef>
#include <cstdint>

#include "rt/string.h"

namespace rt {

inline constexpr int EOF_CHAR = -1;  // what get forms return at end of input or on error

// ---- the stream record --------------------------------------------------------------------
struct Stream {
    unsigned char* cur;   // next byte to deliver (reading) or to fill (writing)
    int cnt;              // reading: bytes the inline get may still take at cur (<= 0: call
                          // stream_fill). Writing: minus the free bytes after cur (>= 0: call
                          // stream_put).
    unsigned char* mark;  // buffer position matching the descriptor's file position:
                          // [cur, mark) is undelivered read-ahead, [mark, cur) unwritten output
    unsigned char* base;  // first byte of the buffer; null for an unbuffered stream
    unsigned char* end;   // one past the last byte of the buffer
    unsigned char* valid; // [valid, mark) are the file bytes just before the descriptor's position
    int fd;               // descriptor number
    unsigned flags;       // ST_* bits
    int unget;            // push-back character, -1 when empty
    int lookahead;        // text mode: character read after a lone CR, -1 none, LF = CR lookahead
};

inline constexpr unsigned ST_EOF = 0x01;      // descriptor reported end of file
inline constexpr unsigned ST_ERR = 0x02;      // a read or write failed
inline constexpr unsigned ST_LINEBUF = 0x04;  // line buffered
inline constexpr unsigned ST_BUFSET = 0x08;   // buffering decided
inline constexpr unsigned ST_OWNBUF = 0x10;   // buffer allocated by the layer, freed at close
inline constexpr unsigned ST_TEXT = 0x20;     // CR LF and Ctrl-Z translation
inline constexpr unsigned ST_STRING = 0x40;   // over a memory buffer, no descriptor
inline constexpr unsigned ST_INUSE = 0x80;    // table entry in use
inline constexpr unsigned ST_CONSOLE = 0x100; // descriptor is a console

// The layout is interface: sort expands the inline forms on it.
static_assert(offsetof(Stream, cur) == 0 && offsetof(Stream, cnt) > offsetof(Stream, cur) &&
              offsetof(Stream, mark) > offsetof(Stream, cnt) &&
              offsetof(Stream, base) > offsetof(Stream, mark) &&
              offsetof(Stream, end) > offsetof(Stream, base) &&
              offsetof(Stream, valid) > offsetof(Stream, end) &&
              offsetof(Stream, fd) > offsetof(Stream, valid) &&
              offsetof(Stream, flags) > offsetof(Stream, fd) &&
              offsetof(Stream, unget) > offsetof(Stream, flags) &&
              offsetof(Stream, lookahead) > offsetof(Stream, unget));
static_assert(ST_EOF == 0x01 && ST_ERR == 0x02 && ST_LINEBUF == 0x04 && ST_BUFSET == 0x08 &&
              ST_OWNBUF == 0x10 && ST_TEXT == 0x20 && ST_STRING == 0x40 && ST_INUSE == 0x80 &&
              ST_CONSOLE == 0x100);

inline constexpr int BUF_NONE = 0x08;
inline constexpr int BUF_LINE = 0x0C;
inline constexpr int BUF_FULL = 0x88;
inline constexpr size_t STREAM_BUFFER_SIZE = 1024;
inline constexpr int STREAM_TABLE_SIZE = 20;

extern Stream stream_table[STREAM_TABLE_SIZE];

inline constexpr Stream* stdin_stream = &stream_table[0];
inline constexpr Stream* stdout_stream = &stream_table[1];
inline constexpr Stream* stderr_stream = &stream_table[2];

// ---- slow paths (out of line) -------------------------------------------------------------
int stream_fill(Stream* s);        // pre: cnt <= 0 or a get found nothing buffered
int stream_put(int c, Stream* s);  // pre: c is LF or cnt >= 0
// The bulk forms' slow paths, for any state: the runs between LFs are copied at once, each LF
// and each byte with no room before it go through stream_put (so line-buffered and console
// streams write out at an LF, and a string stream fails past its length). They stop at the
// first byte that fails and return the bytes put.
size_t stream_put_bytes(Stream* s, const void* data, size_t n);
size_t stream_put_line(Stream* s, const void* data, size_t n);  // n bytes, then an LF

// ---- inline forms: one test, one load, one increment ---------------------------------------
inline int getc(Stream* s) {
    if (s->cnt > 0) [[likely]] {
        --s->cnt;
        return *s->cur++;
    }
    return stream_fill(s);
}

inline int putc(int c, Stream* s) {
    if (c != '\n' && s->cnt < 0) [[likely]] {
        ++s->cnt;
        return *s->cur++ = static_cast<unsigned char>(c);
    }
    return stream_put(c, s);
}

// ---- bulk inline forms: one check, one copy -----------------------------------------------
// Whether n bytes can go into the buffer as n inline puts would store them: the stream is
// writing with room for all of them, and an LF would be stored like any byte (stream_put
// translates it in text mode and writes out a line-buffered stream there). An unbuffered
// stream keeps cnt at 0, so it never passes.
inline bool stores_in_place(const Stream* s, size_t n) {
    return !(s->flags & (ST_TEXT | ST_LINEBUF)) && int64_t{s->cnt} + int64_t(n) <= 0;
}

// Puts n bytes exactly as n putc calls would; the bytes put (fewer after a failed put).
inline size_t stream_write(Stream* s, const void* data, size_t n) {
    if (stores_in_place(s, n)) [[likely]] {
        memcpy(s->cur, data, n);
        s->cur += n;
        s->cnt += int(n);
        return n;
    }
    return stream_put_bytes(s, data, n);
}

// Puts n bytes and an LF exactly as n + 1 putc calls would; the bytes put, the LF counted.
inline size_t stream_write_line(Stream* s, const void* data, size_t n) {
    if (stores_in_place(s, n + 1)) [[likely]] {
        memcpy(s->cur, data, n);
        s->cur[n] = '\n';
        s->cur += n + 1;
        s->cnt += int(n + 1);
        return n + 1;
    }
    return stream_put_line(s, data, n);
}

inline void clearerr(Stream* s) { s->flags &= ~(ST_EOF | ST_ERR); }

// ---- stream operations --------------------------------------------------------------------
Stream* fopen(const char* path, const char* mode);
// A stream over the open descriptor fd; mode ("r", "w+b", ...) gives its translation.
Stream* fdopen(int fd, const char* mode);
int fclose(Stream* s);
int fflush(Stream* s);  // null: every stream in use
// Pushes c back onto a stream being read: the next get returns it, then what followed it.
// One character at most; EOF_CHAR or a second one gives EOF_CHAR. ftell counts it as unread.
int ungetc(int c, Stream* s);
size_t fread(void* buffer, size_t size, size_t count, Stream* s);
size_t fwrite(const void* buffer, size_t size, size_t count, Stream* s);
int fputs(const char* text, Stream* s);
int fseek(Stream* s, int64_t offset, int whence);
int64_t ftell(Stream* s);
void rewind(Stream* s);
int setvbuf(Stream* s, char* buffer, int mode, size_t size);
void setbuf(Stream* s, char* buffer);
int stream_read_line(char* buffer, int length, Stream* s);  // an RL_* status

// Statuses of stream_read_line.
inline constexpr int RL_LINE = 0;     // the line and its LF, then a NUL
inline constexpr int RL_END = 1;      // nothing read before the end; buffer untouched
inline constexpr int RL_PARTIAL = 2;  // the bytes before end of input, then a NUL
inline constexpr int RL_FULL = 3;     // length - 1 bytes without an LF, then a NUL
inline constexpr int RL_NUL = 4;      // the bytes up to and with a NUL byte read
inline constexpr int RL_ERROR = 5;    // ST_ERR: the bytes read so far, no NUL added

// ---- descriptors (flag names differ from the host's macros) -------------------------------
inline constexpr int OF_RDONLY = 0;
inline constexpr int OF_WRONLY = 1;
inline constexpr int OF_RDWR = 2;
inline constexpr int OF_APPEND = 0x8;
inline constexpr int OF_CREAT = 0x200;
inline constexpr int OF_TRUNC = 0x400;
inline constexpr int OF_EXCL = 0x800;

inline constexpr int SEEK_FROM_START = 0;
inline constexpr int SEEK_FROM_CURRENT = 1;
inline constexpr int SEEK_FROM_END = 2;

inline constexpr int FC_DUPFD = 0;
inline constexpr int FC_GETFD = 1;
inline constexpr int FC_SETFD = 2;
inline constexpr int FC_CLOEXEC = 1;

// A mode without group and other bits (0600) makes a new file its owner's alone where the
// host has owners; OF_CREAT | OF_EXCL never creates through a link.
int open(const char* path, int oflag, int mode = 0x1B6);
int close(int fd);
long read(int fd, void* buffer, size_t n);
long write(int fd, const void* buffer, size_t n);
int64_t lseek(int fd, int64_t offset, int whence);
// Sets the size of fd's file to size bytes, cutting it or extending it with zero bytes; the
// position stays where it was.
int chsize(int fd, int64_t size);
// Gives the disk back the space of length bytes from offset of fd's file, which then read as
// zeros; size and position stay. -1 where the file system cannot, with nothing changed.
int discard_range(int fd, int64_t offset, int64_t length);
int dup2(int fd, int fd2);
int fcntl(int fd, int cmd, int arg = 0);
int isatty(int fd);
int unlink(const char* path);
int fsync(int fd);  // the file's data written through to the disk

// Replacing a file so that a crash or a power loss leaves its old or its new content, never
// a part: a new file in its folder is written, given the old file's permissions and group
// through the descriptors, flushed to the disk and renamed over it.
// open_replaceable: a read-only descriptor of path, opened without following a link, where
// that changes nothing but the content: a regular file with one link that the process's
// user owns, with no extended attribute (an access list is one), in a folder where no other
// user can rename names (not writable by group or others, or sticky); never on Windows.
// -1 otherwise.
int open_replaceable(const char* path);
// fd's file takes the permissions and the group of model's file, but not its set-user and
// set-group bits: new content never carries them.
int take_access(int fd, int model);
int rename(const char* from, const char* to);  // replaces to
// Whether path could be opened for writing, or replaced as above, at the end of a run; found
// without creating, cutting or opening it.
bool output_file_possible(const char* path);

}  // namespace rt
