/*
 * Tests the rt stream layer against real files in a scratch directory: text-mode CR LF and Ctrl-Z
 * handling, buffering choices, error flags, seeking, push-back, line reads, string streams and
 * bulk writes. The Streams fixture records every stream that its open helpers create, and TearDown
 * closes whatever a test left open. Many checks read Stream fields such as flags, cur, base, mark,
 * end and cnt directly, so they depend on the layout in stdio_impl.h. The exit and start-up
 * behaviour is checked in a child process through run_process_child.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portable.h"
#include "process_child.h"
#include "rt/error.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "scratch_files.h"
#include "platform_traits.h"
#include "stdio_impl.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Tests store this in errnum before a call and compare afterwards, which shows that the call left
// errnum alone.
constexpr int UNTOUCHED = 4242;  // an errnum value no call of these tests produces

// The host decides whether "r" and "w" mean text or binary.
constexpr unsigned DEFAULT_MODE_FLAGS = platform::TEXT_MODE_BY_DEFAULT ? rt::ST_TEXT : 0;

// What text written in the default mode becomes on the medium.
std::string in_default_mode(const std::string& text) {
    // On a host whose default is binary, the medium holds the text byte for byte.
    if (!platform::TEXT_MODE_BY_DEFAULT) return text;
    std::string medium;
    // Each LF gains a CR in front, so "x\n" becomes "x\r\r\n" minus one CR: the three bytes
    // "x\r\n".
    for (char c : text) medium += c == '\n' ? "\r\n" : std::string(1, c);
    return medium;
}

// Streams opened through open or open_with are recorded so that a failed assertion still leaves no
// stream open after the test.
class Streams : public ::testing::Test {
protected:
    // Only the streams a test did not close itself are still listed here; their fclose results are
    // ignored.
    void TearDown() override {
        for (rt::Stream* s : opened) rt::fclose(s);
    }
    // A null result is not recorded, so TearDown never passes null to fclose.
    rt::Stream* open(const std::string& path, const char* mode) {
        rt::Stream* s = rt::fopen(path.c_str(), mode);
        if (s) opened.push_back(s);
        return s;
    }
    // The host file is rewritten on every call, so cases can reuse one name and each starts from
    // exactly these bytes.
    rt::Stream* open_with(const std::string& name, const std::string& bytes, const char* mode) {
        write_host_file(dir.path(name), bytes);
        return open(dir.path(name), mode);
    }
    // The stream is taken off the list before fclose, so TearDown does not close it a second time.
    int close(rt::Stream* s) {
        std::erase(opened, s);
        return rt::fclose(s);
    }
    // The bytes a stream in mode delivers from a file that holds medium.
    std::string read_through(const std::string& medium, const char* mode) {
        // A failed open yields a marker string, so the comparison fails with a readable value
        // instead of reading from null.
        rt::Stream* s = open_with("through", medium, mode);
        if (!s) return "(no stream)";
        std::string text = get_all(s);
        close(s);
        return text;
    }
    static std::string get_all(rt::Stream* s) {
        std::string text;
        for (int c; (c = rt::getc(s)) != rt::EOF_CHAR;) text += char(c);
        return text;
    }

    ScratchDir dir;
    std::vector<rt::Stream*> opened;
};

// Buffering of the standard streams is decided on first use, so earlier tests in the same process
// may already have changed their state.
TEST_F(Streams, StandardStreamsStartInUseUndecidedAndInTheDefaultMode) {
    for (int i = 0; i < 3; ++i) {
        const rt::Stream& s = rt::stream_table[i];
        if (s.flags & rt::ST_BUFSET) GTEST_SKIP() << "an earlier test used a standard stream";
        EXPECT_EQ(s.fd, i);
        // Before any use only the in-use bit is set, plus the text bit on hosts where text is the
        // default.
        EXPECT_EQ(s.flags, rt::ST_INUSE | DEFAULT_MODE_FLAGS);
        // The tests expect -1 in both the push-back and look-ahead fields before any read.
        EXPECT_EQ(s.unget, -1);
        EXPECT_EQ(s.lookahead, -1);
        // No buffer exists until buffering is decided.
        EXPECT_EQ(s.base, nullptr);
    }
    EXPECT_EQ(rt::stdin_stream, &rt::stream_table[0]);
    EXPECT_EQ(rt::stderr_stream, &rt::stream_table[2]);
}

// ---- text mode ---------------------------------------------------------------------------

TEST_F(Streams, TextModeInputTranslatesCrLfAndDropsCtrlZ) {
    const std::string long_line(1023, 'x');  // puts CR last in the first buffer, LF first in the next
    const struct {
        std::string medium, text;
    } cases[] = {
        {"a\r\nb", "a\nb"},
        {"a\rb", "a\rb"},
        {"\r\r\n", "\r\n"},
        {"ab\r", "ab\r"},
        {"a\x1a" "b", "ab"},
        {"\x1a", ""},
        {"\r\x1a\n", "\n"},
        {long_line + "\r\nz", long_line + "\nz"},
    };
    // Each medium is read three ways: "rt" always translates, "rb" never does, and plain "r"
    // follows the host default.
    for (const auto& c : cases) {
        EXPECT_EQ(read_through(c.medium, "rt"), c.text) << c.medium;
        EXPECT_EQ(read_through(c.medium, "rb"), c.medium) << c.medium;
        EXPECT_EQ(read_through(c.medium, "r"), platform::TEXT_MODE_BY_DEFAULT ? c.text : c.medium) << c.medium;
    }
}

// To tell a lone CR from a CR LF pair the stream reads one byte ahead, so here the end of the file
// is already found when the CR is delivered.
TEST_F(Streams, CrAtTheEndOfTheFileComesWithEndOfFileAlreadySet) {
    rt::Stream* s = open_with("cr", "ab\r", "rt");
    EXPECT_EQ(rt::getc(s), 'a');
    EXPECT_EQ(rt::getc(s), 'b');
    // After 'b' the look-ahead has not yet gone past the CR, so end-of-file is still clear.
    EXPECT_EQ(s->flags & rt::ST_EOF, 0u);
    EXPECT_EQ(rt::getc(s), '\r');
    EXPECT_NE(s->flags & rt::ST_EOF, 0u);
    EXPECT_EQ(rt::getc(s), rt::EOF_CHAR);
}

TEST_F(Streams, TextModeOutputPutsCrBeforeLf) {
    const struct {
        const char* mode;
        bool unbuffered;
        std::string medium;
    } cases[] = {
        {"wt", false, "x\r\n"}, {"wt", true, "x\r\n"}, {"wb", false, "x\n"}, {"w", false, in_default_mode("x\n")},
    };
    // The file is reopened with a "w" mode for each case, so every case starts empty.
    for (const auto& c : cases) {
        std::string path = dir.path("out");
        rt::Stream* s = open(path, c.mode);
        // With no buffer, the CR insertion also has to happen on the unbuffered write path.
        if (c.unbuffered) rt::setbuf(s, nullptr);
        EXPECT_EQ(rt::fwrite("x\n", 2, 1, s), 1u) << c.mode;
        EXPECT_EQ(close(s), 0);
        EXPECT_EQ(read_host_file(path), c.medium) << c.mode << c.unbuffered;
    }
}

// ftell reports the byte position on the medium: reading 'x' and the translated '\n' from "x\r\n"
// uses three bytes, so it returns 3, not 2.
TEST_F(Streams, FtellCountsBytesOnTheMedium) {
    rt::Stream* s = open_with("line", "x\r\ny", "rt");
    EXPECT_EQ(rt::getc(s), 'x');
    EXPECT_EQ(rt::getc(s), '\n');
    EXPECT_EQ(rt::ftell(s), 3);
    // This stream stays open and TearDown closes it; "abc" has no LF, so the count is 3 in either
    // mode.
    rt::Stream* out = open(dir.path("out"), "w");
    rt::fputs("abc", out);
    EXPECT_EQ(rt::ftell(out), 3);
}

// ---- buffering ---------------------------------------------------------------------------

TEST_F(Streams, LineBufferedOutputIsWrittenAtLfAndBeforeAnyRefill) {
    // A line-buffered stream writes out through each LF at once and keeps the rest until something
    // forces it out.
    std::string path = dir.path("log");
    rt::Stream* log = open(path, "w");
    ASSERT_EQ(rt::setvbuf(log, nullptr, rt::BUF_LINE, 1024), 0);
    rt::fputs("done\npartial", log);
    EXPECT_EQ(read_host_file(path), in_default_mode("done\n"));
    // Refilling any input stream first writes out pending line-buffered output, which is why
    // "partial" appears after this getc.
    rt::Stream* in = open_with("in", "z", "r");
    EXPECT_EQ(rt::getc(in), 'z');
    EXPECT_EQ(read_host_file(path), in_default_mode("done\npartial"));
    EXPECT_EQ(rt::linebuf_pending, 0u);
}

// Full buffering writes nothing until a flush; fflush with null flushes every open stream.
TEST_F(Streams, FullBufferedOutputWaitsForFlushOrClose) {
    std::string first = dir.path("first"), second = dir.path("second");
    rt::Stream* a = open(first, "w");
    rt::Stream* b = open(second, "w");
    rt::fputs("one", a);
    rt::fputs("two", b);
    EXPECT_EQ(read_host_file(first), "");
    EXPECT_EQ(rt::fflush(nullptr), 0);
    EXPECT_EQ(read_host_file(first), "one");
    EXPECT_EQ(read_host_file(second), "two");
}

// The seek comes before buffering is decided, and the buffer window is then aligned to multiples
// of the buffer size in the file: 1500 lies at offset 1500 % 1024 = 476 in the window that starts
// at 1024.
TEST_F(Streams, SetvbufDecidesOnceAndLinesTheWindowUpWithTheFile) {
    rt::Stream* s = open_with("big", std::string(1500, 'a') + "b" + std::string(1500, 'c'), "r");
    ASSERT_EQ(rt::fseek(s, 1500, rt::SEEK_FROM_START), 0);
    ASSERT_EQ(rt::setvbuf(s, nullptr, rt::BUF_FULL, 1024), 0);
    EXPECT_EQ(s->cur - s->base, 1500 % 1024);
    EXPECT_EQ(rt::getc(s), 'b');
    EXPECT_EQ(s->mark, s->end);  // the refill asked only for the room up to the end
    // Buffering is decided only once, so a second setvbuf after reading fails.
    EXPECT_EQ(rt::setvbuf(s, nullptr, rt::BUF_FULL, 1024), -1);

    rt::Stream* t = open_with("small", "x", "r");
    // 0x40 is not a valid buffering mode, and full buffering with size 0 is refused; neither
    // failed call decides buffering, so setbuf below still works.
    EXPECT_EQ(rt::setvbuf(t, nullptr, 0x40, 1024), -1);
    EXPECT_EQ(rt::setvbuf(t, nullptr, rt::BUF_FULL, 0), -1);
    char buffer[rt::STREAM_BUFFER_SIZE];
    // A caller-supplied buffer of the default size is used in place, and ST_OWNBUF stays clear for
    // it.
    rt::setbuf(t, buffer);
    EXPECT_EQ(t->base, reinterpret_cast<unsigned char*>(buffer));
    EXPECT_EQ(t->flags & rt::ST_OWNBUF, 0u);
    EXPECT_EQ(rt::getc(t), 'x');
    // The stream must be closed here, before the stack buffer it uses goes out of scope at the end
    // of the test.
    EXPECT_EQ(close(t), 0);
}

// The child writes through a stream and ends the process, and the parent then checks that the
// buffered text reached the file.
TEST_F(Streams, ExitWritesOutEveryStreamOnceBufferingWasDecided) {
    std::string path = dir.path("tail");
    ProgramEnd end = run_process_child({"stream-at-exit", path});
    EXPECT_TRUE(end.exited_with(0)) << end.errors;
    EXPECT_EQ(read_host_file(path), "written at exit");
}

// ---- errors ------------------------------------------------------------------------------

TEST_F(Streams, AFailingWriteSetsErrAndDropsTheUnwrittenBytes) {
    // Writes to /dev/full always fail, so the error appears when the buffer is written out.
    if (ON_WINDOWS) GTEST_SKIP() << "no device that is always full";
    rt::Stream* s = open("/dev/full", "w");
    ASSERT_NE(s, nullptr);
    // fputs only fills the buffer, so it succeeds; the failure is reported by the fflush that
    // follows.
    EXPECT_EQ(rt::fputs("abc", s), 0);
    EXPECT_EQ(rt::fflush(s), -1);
    EXPECT_NE(s->flags & rt::ST_ERR, 0u);
    EXPECT_EQ(rt::errnum, 112);
    // The failed bytes are discarded rather than kept for a retry.
    EXPECT_EQ(s->cur, s->mark);  // nothing left pending
    rt::clearerr(s);
    // After clearerr there is nothing left to write, so this fflush succeeds.
    EXPECT_EQ(rt::fflush(s), 0);  // the dropped bytes are not tried again
    EXPECT_EQ(rt::putc('d', s), 'd');
    // The 'd' is buffered, and writing it out during fclose fails again on the full device.
    EXPECT_EQ(close(s), -1);
}

// A stream opened only for writing cannot be read, so getc returns EOF and sets ST_ERR; fflush
// then reports the error, and rewind clears both flags.
TEST_F(Streams, ReadErrorsSetErrAndStayUntilRewind) {
    rt::Stream* s = open(dir.path("out"), "w");
    EXPECT_EQ(rt::getc(s), rt::EOF_CHAR);
    EXPECT_NE(s->flags & rt::ST_ERR, 0u);
    EXPECT_EQ(rt::fflush(s), -1);
    rt::rewind(s);
    EXPECT_EQ(s->flags & (rt::ST_ERR | rt::ST_EOF), 0u);
}

// All opens share one empty file; each one takes its own slot next to the three standard streams.
TEST_F(Streams, SeventeenStreamsFitBesideTheStandardOnes) {
    std::string path = dir.path("shared");
    write_host_file(path, "");
    for (int i = 0; i < 17; ++i) ASSERT_NE(open(path, "r"), nullptr) << i;
    rt::errnum = UNTOUCHED;
    // Running out of slots is not a host error, so errnum keeps its old value.
    EXPECT_EQ(rt::fopen(path.c_str(), "r"), nullptr);
    EXPECT_EQ(rt::errnum, UNTOUCHED);
}

// Rejected modes: empty, unknown letter, '+' first, upper case, and 'b' before the direction
// letter.
TEST_F(Streams, BadModesFailWithoutTouchingErrnum) {
    std::string path = dir.path("never");
    for (const char* mode : {"", "x", "+w", "R", "bw"}) {
        rt::errnum = UNTOUCHED;
        EXPECT_EQ(rt::fopen(path.c_str(), mode), nullptr) << mode;
        EXPECT_EQ(rt::errnum, UNTOUCHED) << mode;
    }
    // The file was never created, so no rejected mode reached the host open.
    EXPECT_FALSE(host_file_exists(path));
}

// The t or b in the mode decides the translation over a descriptor that is already open, whatever
// the descriptor's own access mode.
TEST_F(Streams, FdopenPutsAStreamOverAnOpenDescriptorInTheModesTranslation) {
    const struct {
        const char* mode;
        std::string text;
    } cases[] = {{"rt", "a\nb"}, {"rb", "a\r\nb"}, {"r+b", "a\r\nb"}};
    for (const auto& c : cases) {
        write_host_file(dir.path("lines"), "a\r\nb");
        int fd = rt::open(dir.path("lines").c_str(), rt::OF_RDWR);
        rt::Stream* s = rt::fdopen(fd, c.mode);
        ASSERT_NE(s, nullptr) << c.mode;
        // fdopen bypasses the open helper, so the stream is recorded here by hand.
        opened.push_back(s);
        EXPECT_EQ(get_all(s), c.text) << c.mode;
        EXPECT_EQ(close(s), 0) << "closing the stream closes the descriptor";
        // fclose closed the descriptor as well, so a second close of the same number fails.
        EXPECT_EQ(rt::close(fd), -1);
    }
    int fd = rt::open(dir.path("lines").c_str(), rt::OF_RDONLY);
    // The stream was not created, so the descriptor stays open and the test closes it itself.
    EXPECT_EQ(rt::fdopen(fd, "x"), nullptr);
    rt::close(fd);
}

// ---- positioning and direction -------------------------------------------------------------

TEST_F(Streams, ReadWriteStreamsSwitchDirectionWithoutASeek) {
    // In "r+" the put replaces 'a' with 'Y', the two reads give 'b' and 'c', and the next put
    // overwrites 'd', which gives "YbcXef".
    std::string path = dir.path("update");
    write_host_file(path, "abcdef");
    rt::Stream* s = open(path, "r+");
    EXPECT_EQ(rt::putc('Y', s), 'Y');
    EXPECT_EQ(rt::getc(s), 'b');
    EXPECT_EQ(rt::getc(s), 'c');
    EXPECT_EQ(rt::putc('X', s), 'X');
    EXPECT_EQ(close(s), 0);
    EXPECT_EQ(read_host_file(path), "YbcXef");
}

// A pipe refuses every seek, so a seek that succeeds on it made no system call.
TEST_F(Streams, SeekingBackInsideTheWindowMakesNoSystemCall) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe is opened by its /dev/fd name";
#else
    // The write end is closed after ten bytes, so the reader sees end-of-file once they are used
    // up.
    int host[2];
    ASSERT_EQ(pipe(host), 0);
    ASSERT_EQ(::write(host[1], "0123456789", 10), 10);
    ::close(host[1]);
    // Opening the /dev/fd name gives the stream its own descriptor on the pipe, so the original
    // one can be closed right after.
    rt::Stream* s = open("/dev/fd/" + std::to_string(host[0]), "r");
    ::close(host[0]);
    ASSERT_NE(s, nullptr);
    // All ten bytes arrive in one refill; after six reads the position is 6 inside that window.
    for (char expected : std::string("012345")) EXPECT_EQ(rt::getc(s), expected);
    rt::errnum = UNTOUCHED;
    // 6 - 4 = 2, still inside the window, so only buffer pointers move.
    EXPECT_EQ(rt::fseek(s, -4, rt::SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(rt::errnum, UNTOUCHED);
    EXPECT_EQ(rt::getc(s), '2');
    // After reading '2' the position is 3, and 3 + 1 = 4.
    EXPECT_EQ(rt::fseek(s, 1, rt::SEEK_FROM_CURRENT), 0);  // still among the bytes read
    EXPECT_EQ(rt::getc(s), '4');
    // After reading '4' the position is 5: 5 - 6 = -1 lies before the window, and 5 + 6 = 11 lies
    // past the ten bytes read, so both need the host seek that the pipe refuses.
    EXPECT_EQ(rt::fseek(s, -6, rt::SEEK_FROM_CURRENT), -1);  // before the window
    EXPECT_EQ(rt::fseek(s, 6, rt::SEEK_FROM_CURRENT), -1);   // past what was read
    EXPECT_EQ(rt::errnum, rt::E_ILLEGAL_SEEK);
#endif
}

TEST_F(Streams, SeeksAndRewindOnAFile) {
    rt::Stream* s = open_with("digits", "0123456789", "r");
    EXPECT_EQ(rt::getc(s), '0');
    EXPECT_EQ(rt::fseek(s, 7, rt::SEEK_FROM_START), 0);
    EXPECT_EQ(rt::getc(s), '7');
    // Reading '7' at position 7 leaves the position at 8.
    EXPECT_EQ(rt::ftell(s), 8);
    // One before the end of a ten-byte file is position 9.
    EXPECT_EQ(rt::fseek(s, -1, rt::SEEK_FROM_END), 0);
    EXPECT_EQ(get_all(s), "9");
    EXPECT_NE(s->flags & rt::ST_EOF, 0u);
    rt::rewind(s);
    EXPECT_EQ(s->flags & rt::ST_EOF, 0u);
    EXPECT_EQ(get_all(s), "0123456789");
}

// Positions past 2 GiB and 4 GiB where long has 32 bits: seek, write and tell keep all 64 bits
// (the file stays sparse: nothing is written below the last position).
TEST_F(Streams, PositionsPastFourGibibytesKeepTheirHighBits) {
    // Binary update mode, so every put writes exactly one byte at the position set.
    rt::Stream* s = open(dir.path("sparse"), "w+b");
    ASSERT_NE(s, nullptr);
    // The positions sit just below and just above 2^31 and 2^32, and the last one has bits above
    // 32 set.
    for (int64_t position : {int64_t{0x7FFFFFFF}, int64_t{0x80000000}, int64_t{0xFFFFFFFF},
                             int64_t{0x100000000}, int64_t{0x140000005}}) {
        SCOPED_TRACE(position);
        ASSERT_EQ(rt::fseek(s, position, rt::SEEK_FROM_START), 0);
        EXPECT_EQ(rt::ftell(s), position);
        EXPECT_EQ(rt::putc('x', s), 'x');
        EXPECT_EQ(rt::ftell(s), position + 1);
    }
    // The last write was at 0x140000005, so the file is 0x140000006 bytes long and one before its
    // end is that last byte.
    ASSERT_EQ(rt::fseek(s, -1, rt::SEEK_FROM_END), 0);
    EXPECT_EQ(rt::ftell(s), int64_t{0x140000005});
    EXPECT_EQ(rt::getc(s), 'x');
}

// A pushed-back character comes first, in every mode.
TEST_F(Streams, UngetcGivesTheCharacterBackBeforeTheRest) {
    const struct {
        const char* medium;
        const char* mode;
        std::string text;  // what the stream delivers after one get and its push-back
    } cases[] = {
        {"abc", "rb", "abc"},
        {"\r\nx", "rt", "\nx"},   // the pair read as one LF goes back as LF
        {"\rx", "rt", "\rx"},      // a lone CR, with its look-ahead kept
        {"\x1a" "ab", "rt", "ab"},  // Ctrl-Z dropped before the first character
    };
    for (const auto& c : cases) {
        rt::Stream* s = open_with("pushed", c.medium, c.mode);
        int first = rt::getc(s);
        // A second push-back before any read is refused: only one character can wait.
        EXPECT_EQ(rt::ungetc(first, s), first) << c.medium;
        EXPECT_EQ(rt::ungetc('z', s), rt::EOF_CHAR) << "one character at most";
        EXPECT_EQ(get_all(s), c.text) << c.medium;
        close(s);
    }
    rt::Stream* s = open_with("pushed", "0123", "rb");
    // Pushing back EOF_CHAR is refused and leaves the stream unchanged.
    EXPECT_EQ(rt::ungetc(rt::EOF_CHAR, s), rt::EOF_CHAR);
    EXPECT_EQ(rt::getc(s), '0');
    EXPECT_EQ(rt::getc(s), '1');
    rt::ungetc('1', s);
    // After two reads the position is 2, and the pushed-back '1' brings it back to 1.
    EXPECT_EQ(rt::ftell(s), 1) << "the pushed-back character counts as unread";
    // From 1, a relative seek of 1 gives 2, and the pushed-back '1' is discarded.
    EXPECT_EQ(rt::fseek(s, 1, rt::SEEK_FROM_CURRENT), 0);
    EXPECT_EQ(rt::getc(s), '2') << "a seek drops the pushed-back character";
}

// Pushing back after end-of-file clears ST_EOF, so the byte can be read again, followed by a new
// end-of-file.
TEST_F(Streams, UngetcAtTheEndClearsEndOfFile) {
    rt::Stream* s = open_with("end", "a", "rb");
    EXPECT_EQ(get_all(s), "a");
    EXPECT_EQ(rt::ungetc('a', s), 'a');
    EXPECT_EQ(s->flags & rt::ST_EOF, 0u);
    EXPECT_EQ(get_all(s), "a");
}

// ---- whole-item and line reads -------------------------------------------------------------

TEST_F(Streams, FreadAndFwriteCountWholeItems) {
    rt::Stream* out = open(dir.path("items"), "w+");
    // Two items of three bytes write "abcdef"; a count of zero writes nothing.
    EXPECT_EQ(rt::fwrite("abcdefg", 3, 2, out), 2u);
    EXPECT_EQ(rt::fwrite("g", 1, 0, out), 0u);
    rt::putc('g', out);
    rt::rewind(out);
    char buffer[16] = {};
    // Seven bytes hold two whole items of three; the seventh byte is still copied into the buffer,
    // as the next check shows, but it is not counted.
    EXPECT_EQ(rt::fread(buffer, 3, 5, out), 2u);  // 7 bytes: two items of three
    EXPECT_EQ(std::string(buffer), "abcdefg");
    EXPECT_EQ(rt::fread(buffer, 0, 5, out), 0u);
}

// One expected result of stream_read_line: its status and the buffer contents afterwards.
struct LineRead {
    int status;
    std::string text;  // what the buffer holds up to its NUL
};

// Statuses as the cases show them: RL_FULL when length - 1 bytes fill the buffer before an LF,
// RL_LINE when an LF ends the line, RL_PARTIAL when the file ends after some bytes, RL_END when
// nothing is left, and RL_NUL when a NUL byte is read and consumed.
TEST_F(Streams, ReadLineStatuses) {
    const struct {
        std::string input;
        int length;
        std::vector<LineRead> reads;
    } cases[] = {
        {"abcdefg\n", 5, {{rt::RL_FULL, "abcd"}, {rt::RL_LINE, "efg\n"}, {rt::RL_END, "#"}}},
        {"ab", 10, {{rt::RL_PARTIAL, "ab"}, {rt::RL_END, "#"}}},
        {std::string("a\0b\n", 4), 10, {{rt::RL_NUL, "a"}, {rt::RL_LINE, "b\n"}}},
        {"xy\n", 1, {{rt::RL_FULL, ""}}},
        {"xy\n", 2, {{rt::RL_FULL, "x"}, {rt::RL_FULL, "y"}, {rt::RL_LINE, "\n"}}},
        {"\n", 2, {{rt::RL_LINE, "\n"}, {rt::RL_END, "#"}}},
    };
    for (const auto& c : cases) {
        rt::Stream* s = open_with("lines", c.input, "r");
        ASSERT_NE(s, nullptr);
        for (const LineRead& expected : c.reads) {
            // The buffer starts as "#", so an RL_END read that writes nothing shows "#", while a
            // read that stores only a terminator shows "".
            char buffer[16];
            std::fill(std::begin(buffer), std::end(buffer), '#');
            buffer[1] = '\0';
            EXPECT_EQ(rt::stream_read_line(buffer, c.length, s), expected.status) << c.input;
            EXPECT_EQ(std::string(buffer), expected.text) << c.input;
        }
        close(s);
    }
}

// On a write-only stream the read fails before anything is stored, not even a terminating NUL.
TEST_F(Streams, ReadLineReportsAReadErrorWithoutEndingTheText) {
    rt::Stream* s = open(dir.path("out"), "w");
    char buffer[8] = "#######";
    EXPECT_EQ(rt::stream_read_line(buffer, sizeof buffer, s), rt::RL_ERROR);
    EXPECT_EQ(std::string(buffer), "#######");
}

// ---- string streams ------------------------------------------------------------------------

TEST_F(Streams, StringStreamsFillTheCallersBufferAndStopAtItsEnd) {
    char buffer[8] = "#######";
    rt::Stream record;
    // The caller's record is used as the stream, not a table slot, and buffering counts as already
    // decided.
    rt::Stream* s = rt::stream_open_string(buffer, 5, "w", &record);
    EXPECT_EQ(s, &record);
    EXPECT_EQ(record.flags, rt::ST_INUSE | rt::ST_STRING | rt::ST_BUFSET);
    // Five bytes exactly fill the five-byte area; the LF is stored without a CR.
    EXPECT_EQ(rt::fputs("ab\ncd", s), 0);
    // A sixth byte has no room, so putc fails and sets ST_ERR.
    EXPECT_EQ(rt::putc('e', s), rt::EOF_CHAR);
    EXPECT_NE(record.flags & rt::ST_ERR, 0u);
    // No NUL is appended: bytes 5 and 6 keep their '#', and the string ends at the NUL from the
    // initializer.
    EXPECT_EQ(std::string(buffer), "ab\ncd##");
    EXPECT_EQ(rt::fflush(s), -1);  // nothing is written anywhere
    EXPECT_EQ(std::string(buffer), "ab\ncd##");
}

}  // namespace

// ---- bulk writes ---------------------------------------------------------------------------

// stream_write and stream_write_line must leave what the same bytes put one by one with putc
// leave: the same count, the same bytes on the medium before and after the close (line
// buffering writes out at each LF), the same flags, and the same position in the buffer. The
// prefill goes first through putc, so that the bulk write meets the room a row wants: the
// inline copy takes the rows that fit, the slow path the others. Each row runs twice, as
// stream_write of data and as stream_write_line of data (putc then puts data and an LF).
TEST_F(Streams, BulkWritesActAsPutcByteByByte) {
    // Longer than the 1024-byte line buffer, so the run must be written out in pieces.
    const std::string long_run(3000, 'r');
    const struct {
        const char* name;
        const char* mode;  // "r": a read-only descriptor, so every write-out fails
        int buffering;     // a BUF_* mode
        size_t size;       // buffer size
        std::string prefill;
        std::string data;
    } cases[] = {
        {"full buffer, runs across its end", "w", rt::BUF_FULL, 16, "",
         "abcdefghij\nklmnopqrstuvwxyz0123456789"},
        {"line buffered: out at each LF", "w", rt::BUF_LINE, 16, "", "one\ntwo\nthree and more\nfour"},
        {"line buffered, long run", "w", rt::BUF_LINE, 1024, "", long_run + "\n" + long_run},
        {"text mode: CR before each LF", "wt", rt::BUF_FULL, 8, "", "a\nbb\n\nccccccccccc\n"},
        {"unbuffered", "w", rt::BUF_NONE, 0, "", "u\nnbuffered"},
        {"empty", "w", rt::BUF_FULL, 16, "", ""},
        {"empty after a put", "w", rt::BUF_FULL, 16, "x", ""},
        {"fits", "w", rt::BUF_FULL, 16, "ab", "cd\nefg"},
        {"bytes fill exactly, the line is one over", "w", rt::BUF_FULL, 16, "0123456789", "abc\nef"},
        {"the line fills exactly", "w", rt::BUF_FULL, 16, "0123456789", "abc\ne"},
        {"does not fit", "w", rt::BUF_FULL, 16, "0123456789ab", "cdefgh\nijklmnopqrstuvw"},
        {"text mode, fits", "wt", rt::BUF_FULL, 64, "ab", "c\nd"},
        {"line buffered, fits", "w", rt::BUF_LINE, 64, "ab", "c\nd"},
        {"unbuffered after a put", "w", rt::BUF_NONE, 0, "a", "b\nc"},
        {"error state, fits", "r", rt::BUF_FULL, 16, "0123456789abcdefgh", "ij\nk"},
        {"write-out fails inside", "r", rt::BUF_FULL, 16, "0123456789", "abcdefgh\nijklmnop"},
    };
    // Each row is compared once against stream_write and once against stream_write_line.
    for (const auto& c : cases) {
        for (const bool line : {false, true}) {
            const std::string name = std::string(c.name) + (line ? ", line" : ", bytes");
            struct Result {
                size_t count;
                std::string before_close, after_close;
                unsigned flags;
                ptrdiff_t offset;
                int cnt;
                int closed;
            } results[2];
            // Pass 0 builds the reference result with putc; pass 1 uses the bulk call on a fresh
            // file.
            for (int bulk = 0; bulk < 2; ++bulk) {
                const std::string path = dir.path(bulk ? "bulk" : "bytes");
                // The file is created empty first because the "r" rows need an existing file to
                // open.
                write_host_file(path, "");
                rt::Stream* s = open(path, c.mode);
                // BUF_NONE is accepted with size 0, unlike BUF_FULL.
                ASSERT_EQ(rt::setvbuf(s, nullptr, c.buffering, c.size), 0) << name;
                for (char byte : c.prefill) rt::putc(static_cast<unsigned char>(byte), s);
                Result& r = results[bulk];
                if (bulk && line) {
                    r.count = rt::stream_write_line(s, c.data.data(), c.data.size());
                } else if (bulk) {
                    r.count = rt::stream_write(s, c.data.data(), c.data.size());
                } else {
                    r.count = 0;
                    // The reference counts only the putc calls that succeed, so a failing
                    // write-out lowers the count in the same way.
                    for (char byte : line ? c.data + "\n" : c.data)
                        if (rt::putc(static_cast<unsigned char>(byte), s) != rt::EOF_CHAR) ++r.count;
                }
                // The file is read before the close to compare what each path has already written
                // out.
                r.before_close = read_host_file(path);
                r.flags = s->flags;
                r.offset = s->cur - s->base;
                r.cnt = s->cnt;
                r.closed = close(s);
                r.after_close = read_host_file(path);
            }
            EXPECT_EQ(results[1].count, results[0].count) << name;
            EXPECT_EQ(results[1].before_close, results[0].before_close) << name;
            EXPECT_EQ(results[1].after_close, results[0].after_close) << name;
            EXPECT_EQ(results[1].flags, results[0].flags) << name;
            EXPECT_EQ(results[1].offset, results[0].offset) << name;
            EXPECT_EQ(results[1].cnt, results[0].cnt) << name;
            EXPECT_EQ(results[1].closed, results[0].closed) << name;
        }
    }
}

// The string stream gets 6 of the 12 bytes, so only "ab\ncde" fits; stream_write returns 6, sets
// ST_ERR and appends no NUL.
TEST_F(Streams, StreamWriteStopsWhereAStringStreamEnds) {
    char buffer[12] = "###########";
    rt::Stream record;
    rt::Stream* s = rt::stream_open_string(buffer, 6, "w", &record);
    EXPECT_EQ(rt::stream_write(s, "ab\ncdefgh", 9), 6u);
    EXPECT_NE(record.flags & rt::ST_ERR, 0u);
    EXPECT_EQ(std::string(buffer), "ab\ncde#####");
}
