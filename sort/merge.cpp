// Polyphase merge of order five on six tapes.
//
// Runs are dealt onto input tapes 0 to 4 so that the counts grow through the perfect
// distributions of RunTable; whatever the last row still lacks is made up by dummy runs,
// which sit behind a tape's real runs. A phase merges one run from every input tape onto the
// output tape, step after step, until tape i is empty; then the output tape takes tape i's
// place and tape i (rewound) becomes the output. Each phase leaves the counts at the previous
// row, rotated, so the run count falls through the row totals down to 5; the phase that
// starts with at most 5 runs writes straight to the OutputStream and applies -u.
//
// Tape format (private to one run): the runs one after another, each record its characters
// and a newline. The first run of a tape carries no length (the Tape's len holds it); every
// later run is preceded by its byte length as a native 8-byte integer. Runs are begun and
// ended here (begin_run and the unsized pair) for the sort, the copy merge and the tests.
#include "merge.h"

#include "rt/diag.h"
#include "rt/format.h"
#include "rt/process.h"
#include "rt/string.h"
#include "rt/word.h"
#include "sortprefix.h"
#include "support.h"

Tape Tapes[TAPE_COUNT];
char* MergeBuffers[TAPE_INPUTS];

namespace {

constexpr int MERGE_ORDER = TAPE_INPUTS;
constexpr int64_t RELEASE_GRANULE = 1 << 20;  // read bytes given back to the disk at a time

uint64_t run_count;  // runs created while collecting; runs left to merge while merging
int cycle;           // phases so far, for the traces
char* previous;      // -u in the last phase: the record written or dropped just before

// Heads are compared by compare_levels, each level's span and prefix of a record found once,
// when first needed, and so its tie prefixes down to CACHED_DEPTHS: most comparisons then end
// on two integers, and each key is located once per record. Deeper levels and depths are rare
// and found anew each time.
constexpr int CACHED_LEVELS = 4;
constexpr int CACHED_DEPTHS = 3;

// Bit per cached level: whether tie prefixes are worth finding there. A plain key's full
// comparison of its kept spans costs less than finding them.
uint8_t tie_levels;

void choose_tie_levels() {
    tie_levels = 0;
    for (int level = 0; level < CACHED_LEVELS && level < record_order.levels; ++level)
        if (record_order.tie_prefix && (level_key(level).start_flags & (KF_TRANSLATE | KF_NUMERIC | KF_MONTH)))
            tie_levels |= uint8_t(1u << level);
}

// Offset-value codes. When the first level compares bytes (plain keys, and whole records in
// byte order), or their upper-case partners (-f alone), and every input is a tape of ours,
// whose runs are sorted, each head is coded against the record written last in the step (the
// reference): its rank holds the offset at
// which its first-level span first differs from the reference's, and its code the next bytes
// of the span from there (code_of). Every head then comes at or after the reference, so one
// that differs later comes first, and at one offset the codes order them; a tie goes on from
// the offset, past the bytes known equal. A head before the reference (a run out of order) ranks
// before the rest, the earliest difference first, so the order stays the comparison's.
// Once a record is written, the heads that differed from the reference before it did, or at
// its offset in another byte, keep their codes; the rest, and its input's next record, are
// coded against it. A record read into an input's buffer may overwrite the reference: the
// codes then start again from the empty reference, the offset 0. Steps choose codes by their
// first heads (worth_coding).
//
// A first level under d or i (with or without f) takes bytes out: its offsets count kept bytes,
// and each head keeps where its offset stands in its span (kept_at). Two heads at one offset
// go on from there; a head coded against one at another offset starts from the spans' starts.

// How the first level compares bytes, when it does (plain_routines, the folded ones of
// translated_routines, which compare the bytes' upper-case partners alike, or the others,
// which compare kept bytes): chosen once per merge. Folding takes no byte out, and the NUL a
// byte-mode span may end with sorts as in the plain comparison: after the span's end, before
// every other byte.
struct CodedOrder {
    bool bytes;                  // the first level compares bytes
    bool string;                 // and ends a span at its NUL (string mode)
    bool reversed;               // and is reversed
    uint64_t flip;               // reversal of a code: all bits but the lowest
    uint64_t low_per_byte;       // a held code's low byte grows by it per byte: 2 in byte mode
    const unsigned char* fold;   // the bytes' partners under -f, null for plain bytes
    const unsigned char* kept;   // under d or i: the translation, whose 0 takes a byte out
};
CodedOrder coded;
uint8_t kept_ones[256];  // under d or i: 1 for a byte that takes part, else 0

void choose_coding() {
    coded = CodedOrder{};
    if (record_order.levels == 0) return;  // an order given as a routine alone
    // Equal numbers need not compare transitively, and the tree's matches stand for the
    // scan's comparisons only where the order is transitive.
    for (int level = 0; level < record_order.levels; ++level)
        if (level_key(level).start_flags & KF_NUMERIC) return;
    const SpanCompare compare = level_key(0).compare;
    for (int string = 0; string < 2; ++string) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            const CodedOrder order = {true, string != 0, reversed != 0, reversed ? ~uint64_t{1} : 0, string ? 0u : 2u,
                                      nullptr, nullptr};
            if (compare == plain_routines[string][reversed]) coded = order;
            for (int table = KF_DICT; table <= KF_TRANSLATE; ++table) {
                if (compare != translated_routines[string][reversed][table]) continue;
                coded = order;
                (table == KF_FOLD ? coded.fold : coded.kept) = translation_tables[table];
            }
        }
    }
    if (coded.kept)
        for (int c = 0; c < 256; ++c) kept_ones[c] = coded.kept[c] != 0;
}

// A first-level span's bytes as plain_bytes or plain_string counts them: byte mode counts
// the record's NUL when the span holds it, string mode ends there.
uint32_t counted_key_length(const KeySpan& span, const char* record_end) {
    const uint32_t to_end = static_cast<uint32_t>(record_end - span.text);
    return span.length == SPAN_TO_NUL || (coded.string && span.length > to_end) ? to_end : span.length;
}

constexpr uint64_t AT_OR_AFTER = uint64_t{1} << 32;  // rank bit: the head does not come before the reference
constexpr uint64_t RUN_ENDED = UINT64_MAX;            // the rank of an input whose run has ended
inline uint64_t rank_of(bool at_or_after, uint32_t offset) {
    return at_or_after ? AT_OR_AFTER | (UINT32_MAX - offset) : offset;
}
inline uint32_t offset_of(uint64_t rank) {
    return rank & AT_OR_AFTER ? UINT32_MAX - static_cast<uint32_t>(rank) : static_cast<uint32_t>(rank);
}

// What an input keeps of its head past the first prefix, in a slot of its own beside the
// inputs: the selection then walks over small inputs.
struct HeadKeep {
    KeySpan spans[CACHED_LEVELS];
    uint64_t ties[CACHED_LEVELS][CACHED_DEPTHS];
};
HeadKeep head_keeps[TAPE_INPUTS];

struct MergeInput {
    Tape* tape;
    int64_t remaining;  // bytes of the run not read yet
    char* buffer;       // maxrec + 1 bytes for a record that is not whole in the stream buffer
    char* record;       // its current record: where it lies in the stream buffer, or in buffer
    size_t length;      // its characters
    int levels_found;   // spans and prefixes [0 .. levels_found) belong to the current record
    uint16_t ties_found;  // bit per level and depth: whether the record has a tie prefix there is known
    uint16_t ties_held;   // bit per level and depth: the record has a tie prefix there
    uint64_t prefixes[CACHED_LEVELS];
    HeadKeep* keep;     // its slot, which stays with it
    // The head's offset-value code (coded steps): rank, then code, smallest first, and the
    // first level's span in bytes as its comparison counts them.
    uint64_t rank;
    uint64_t code;
    uint32_t key_length;
    const char* kept_at;  // under d or i: where the offset stands in the span

    // The Head of compare_levels; what was found already is read inline.
    KeySpan span(int level) {
        if (level >= CACHED_LEVELS) return record_order.locate(record, level);
        find_levels(level);
        return keep->spans[level];
    }
    uint64_t prefix(int level) {
        if (level >= CACHED_LEVELS) return record_order.prefix(record, level);
        find_levels(level);
        return prefixes[level];
    }
    static bool ties_at(int level) {
        return level >= CACHED_LEVELS ? record_order.tie_prefix != nullptr : (tie_levels >> level & 1) != 0;
    }
    bool tie_prefix(int level, int depth, uint64_t& prefix) {
        if (level >= CACHED_LEVELS || depth > CACHED_DEPTHS) return record_order.tie_prefix(record, level, depth, prefix);
        const uint16_t bit = tie_bit(level, depth);
        if (!(ties_found & bit)) find_tie_prefix(level, depth);
        prefix = keep->ties[level][depth - 1];
        return ties_held & bit;
    }
    static uint16_t tie_bit(int level, int depth) { return uint16_t(1u << (level * CACHED_DEPTHS + depth - 1)); }
    void find_levels(int level) {
        if (level >= levels_found) find_levels_through(level);
    }
    void find_levels_through(int level);
    void find_tie_prefix(int level, int depth);
};
static_assert(CACHED_LEVELS * CACHED_DEPTHS <= 16, "a bit per level and depth");

void open_tape(Tape* tape) {
    tape->stream = MakeTempFile("w+b");
    tape->name = TempNames[TempNameCount - 1];
    tape->raw = true;
}

void flush_tape(Tape* tape) {
    if (rt::fflush(tape->stream) != 0 || (tape->stream->flags & rt::ST_ERR)) TapeError(tape);
}

void put_run_length(Tape* tape, int64_t length) {
    if (rt::fwrite(&length, sizeof length, 1, tape->stream) != 1) TapeError(tape);
}

int64_t get_run_length(Tape* tape) {
    int64_t length;
    if (rt::fread(&length, sizeof length, 1, tape->stream) != 1) TapeError(tape);
    return length;
}

// A tape's record is compared and written where it lies when it is whole in the stream
// buffer (take_whole); only a record cut by the buffer's end (or one of a registered input,
// which needs the line checks) is read into the input's buffer (read_into_buffer). Either
// way found_record then takes its first level.
[[gnu::always_inline]] inline bool take_whole(MergeInput* in) {
    return in->tape->raw && (in->record = take_whole_record(in->tape->stream, &in->length));
}

long read_into_buffer(MergeInput* in) {
    Tape* tape = in->tape;
    in->record = in->buffer;
    const long taken = ReadRecord(in->buffer, tape->stream, tape->name, tape->raw);
    // A tape of ours that ends or fails before its run does has lost data.
    if (taken == 0 && tape->raw) TapeError(tape);
    in->length = rt::strlen(in->buffer);
    return taken;
}

// The first level's length as the codes count it (each head's kept_at is set with its code).
void take_coded_key(MergeInput* in) {
    in->key_length = counted_key_length(in->keep->spans[0], in->record + in->length);
}

// The first level's span, and what the step compares it by: its prefix, or (Coded) its
// bytes for the code.
template <bool Coded>
[[gnu::always_inline]] inline void found_record(MergeInput* in, bool found = true) {
    in->levels_found = 0;
    in->prefixes[0] = 0;  // best_head reads it for every order
    if (found && record_order.levels) {
        // Without keys the first level is the whole record, which needs no locating.
        KeySpan& span = in->keep->spans[0];
        span = key_table.count ? record_order.locate(in->record, 0) : KeySpan{in->record, SPAN_TO_NUL};
        if (Coded)
            take_coded_key(in);
        else
            in->prefixes[0] = level_prefix(span, 0);
        in->levels_found = 1;
    }
    in->ties_found = 0;
    in->ties_held = 0;
}

long read_merge_record(MergeInput* in) {
    const long taken = take_whole(in) ? static_cast<long>(in->length + 1) : read_into_buffer(in);
    found_record<false>(in, taken != 0);
    return taken;
}

void MergeInput::find_levels_through(int level) {
    for (; levels_found <= level; ++levels_found) {
        keep->spans[levels_found] = record_order.locate(record, levels_found);
        prefixes[levels_found] = level_prefix(keep->spans[levels_found], levels_found);
    }
}

void MergeInput::find_tie_prefix(int level, int depth) {
    const uint16_t bit = tie_bit(level, depth);
    find_levels(level);
    if (record_order.tie_prefix && level_tie_prefix(keep->spans[level], level, depth, keep->ties[level][depth - 1]))
        ties_held |= bit;
    ties_found |= bit;
}

// The code of the count bytes at p, in the level's direction: up to CODE_BYTES of them, the
// first highest, zeros after them, and in the low byte CODE_MORE when there are more, else an
// odd number: then equal codes mean equal bytes. The bytes hold no NUL but a byte-mode span's
// last, so the low byte tells a shorter span from one that holds its NUL by the count.
constexpr uint32_t CODE_BYTES = 7;
constexpr uint64_t CODE_MORE = 0xFE;
inline uint64_t code_of_bytes(uint64_t bytes, uint32_t count) {
    uint64_t code = bytes & ~uint64_t{0xFF};
    if (count > CODE_BYTES) {
        code |= CODE_MORE;
    } else {
        code = count == 0 ? 0 : code & ~uint64_t{0} << (8 * (8 - count));
        code |= 1 + coded.low_per_byte * count;
    }
    return code ^ coded.flip;
}

[[gnu::no_sanitize_address]] inline uint64_t code_of(const char* p, uint32_t count) {
    uint64_t bytes = 0;
    if (!coded.fold && rt::word_fits_page(p)) {
        bytes = __builtin_bswap64(rt::load_word_past(p));
    } else {
        for (uint32_t i = 0; i < CODE_BYTES && i < count; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            bytes |= uint64_t{coded.fold ? coded.fold[c] : c} << (8 * (7 - i));
        }
    }
    return code_of_bytes(bytes, count);
}

// Under d or i the comparison pairs kept bytes; once a span is used up after a pair, one with
// bytes left sorts last. So a span reads as its kept bytes' translations, and in byte mode a
// 0 (KEPT_TAIL) after them where bytes that take no part follow a kept one: it sorts after
// the span's end (KEPT_END) and before every kept byte. The element at or after p, which
// then stands on a kept byte; after_kept tells whether one came before p.
constexpr int KEPT_END = -1;
constexpr int KEPT_TAIL = 0;
[[gnu::always_inline]] inline int next_kept(const unsigned char*& p, const unsigned char* end, bool after_kept) {
    const unsigned char* const from = p;
    for (; p < end; ++p)
        if (const unsigned char c = coded.kept[*p]) return c;
    return p != from && after_kept && !coded.string ? KEPT_TAIL : KEPT_END;
}

// The same as span_difference over kept bytes, from two points that stand at the offset from;
// *p_at, when asked, is where the first span's difference stands.
uint32_t kept_difference(const char* p_text, const char* p_end, const char* q_text, const char* q_end, uint32_t from,
                         int& order, const char** p_at) {
    const auto* p = reinterpret_cast<const unsigned char*>(p_text);
    const auto* q = reinterpret_cast<const unsigned char*>(q_text);
    const auto* pe = reinterpret_cast<const unsigned char*>(p_end);
    const auto* qe = reinterpret_cast<const unsigned char*>(q_end);
    for (uint32_t i = from;; ++i, ++p, ++q) {
        // Eight identical bytes ending in a kept one pair off alike: passed a word at a time.
        while (pe - p >= 8 && qe - q >= 8 && rt::load_word(p) == rt::load_word(q) && coded.kept[p[7]] != 0) {
            for (int k = 0; k < 8; ++k) i += kept_ones[p[k]];
            p += 8;
            q += 8;
        }
        const unsigned char* const at = p;
        const int a = next_kept(p, pe, i > 0);
        const int b = next_kept(q, qe, i > 0);
        if (a != b || a <= KEPT_TAIL) {
            order = a - b;
            if (p_at) *p_at = reinterpret_cast<const char*>(at);
            return i;
        }
    }
}

// The code of the kept bytes from p on, p standing at the offset.
uint64_t kept_code(const char* text, const char* end, uint32_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    uint64_t bytes = 0;
    uint32_t count = 0;
    while (count <= CODE_BYTES) {
        const int c = next_kept(p, e, offset + count > 0);
        if (c == KEPT_END) break;
        if (count < CODE_BYTES) bytes |= uint64_t(c) << (8 * (7 - count));
        ++count;
        if (c == KEPT_TAIL) break;
        ++p;
    }
    return code_of_bytes(bytes, count);
}

// Where two spans of the given lengths, equal before from, first differ, and the sign of
// their order there in the bytes' order (a span that ends first sorts first). Folded, bytes
// that differ may still be partners: the search goes on past them.
[[gnu::always_inline]] inline uint32_t span_difference(const char* p, uint32_t p_length, const char* q,
                                                       uint32_t q_length, uint32_t from, int& order) {
    const auto* a = reinterpret_cast<const unsigned char*>(p);
    const auto* b = reinterpret_cast<const unsigned char*>(q);
    const uint32_t n = p_length < q_length ? p_length : q_length;
    uint32_t i = from + rt::first_difference(a + from, b + from, n - from);
    if (coded.fold) {
        while (i < n && coded.fold[a[i]] == coded.fold[b[i]]) i += 1 + rt::first_difference(a + i + 1, b + i + 1, n - i - 1);
        order = i < n ? coded.fold[a[i]] - coded.fold[b[i]] : 0;
    } else {
        order = i < n ? a[i] - b[i] : 0;
    }
    if (i == n) order = static_cast<int>(p_length > q_length) - static_cast<int>(p_length < q_length);
    return i;
}

// Two heads whose first prefixes are equal (both 0 when the order has none), and two whose
// first levels are equal. Apart, so that each inlines the walk with its first level fixed.
[[gnu::noinline, gnu::flatten]] int compare_equal_heads(MergeInput& a, MergeInput& b) { return compare_levels(a, b); }
[[gnu::noinline, gnu::flatten]] int compare_from_second_level(MergeInput& a, MergeInput& b) { return compare_levels(a, b, 1); }

// The head coded against the reference, whose span agrees with its own before from (under d
// or i, where from is not 0, reference_at stands at from in it, and the head's kept_at).
template <bool Kept>
[[gnu::always_inline]] inline void code_against(MergeInput& head, const char* reference, uint32_t reference_length,
                                                uint32_t from, const char* reference_at) {
    const char* text = head.keep->spans[0].text;
    int order;
    uint32_t offset;
    if (Kept) {
        offset = kept_difference(from ? head.kept_at : text, text + head.key_length, from ? reference_at : reference,
                                 reference + reference_length, from, order, &head.kept_at);
        head.code = kept_code(head.kept_at, text + head.key_length, offset);
    } else {
        offset = span_difference(text, head.key_length, reference, reference_length, from, order);
        head.code = code_of(text + offset, head.key_length - offset);
    }
    head.rank = rank_of(coded.reversed ? order <= 0 : order >= 0, offset);
}

// Against the empty reference.
template <bool Kept>
void code_from_start(MergeInput* inputs, int count) {
    for (int j = 0; j < count; ++j) {
        MergeInput& in = inputs[j];
        if (in.rank == RUN_ENDED) continue;
        const char* text = in.keep->spans[0].text;
        in.rank = rank_of(true, 0);
        in.kept_at = text;
        in.code = Kept ? kept_code(text, text + in.key_length, 0) : code_of(text, in.key_length);
    }
}

// The loser of a match coded against its winner. Under d or i a head's place is known only
// at its own offset: at two offsets the spans are compared from their starts.
template <bool Kept>
[[gnu::noinline]] void code_against_winner(MergeInput& loser, const MergeInput& winner) {
    const uint32_t a = offset_of(loser.rank);
    const uint32_t b = offset_of(winner.rank);
    const uint32_t from = Kept && a != b ? 0 : a < b ? a : b;
    code_against<Kept>(loser, winner.keep->spans[0].text, winner.key_length, from, winner.kept_at);
}

// Equal codes: the spans agree up to the offset and the code's bytes.
template <bool Kept>
int compare_coded_tie(MergeInput& a, MergeInput& b) {
    if (!prefix_holds_key(a.code)) {
        const char* a_text = a.keep->spans[0].text;
        const char* b_text = b.keep->spans[0].text;
        int order;
        if (Kept)
            kept_difference(a.kept_at, a_text + a.key_length, b.kept_at, b_text + b.key_length, offset_of(a.rank), order,
                            nullptr);
        else
            span_difference(a_text, a.key_length, b_text, b.key_length, offset_of(a.rank), order);
        if (order != 0) return coded.reversed ? -order : order;
    }
    return compare_from_second_level(a, b);
}

// The winner of a match between two inputs' heads, coded against one reference: ties go to
// the earlier input, ended runs lose. The loser is then coded against the winner, unless both
// come after the reference and the loser differs from it earlier, or at the same offset in
// another first byte: then its code stays. An ended run is never coded.
template <bool Kept>
inline MergeInput* play(MergeInput* x, MergeInput* y) {
    bool x_first;
    if (x->rank != y->rank) {
        x_first = x->rank < y->rank;
        MergeInput* winner = x_first ? x : y;
        MergeInput* loser = x_first ? y : x;
        if (!(winner->rank & AT_OR_AFTER) && loser->rank != RUN_ENDED) code_against_winner<Kept>(*loser, *winner);
        return winner;
    }
    if (x->rank == RUN_ENDED) return x < y ? x : y;
    if (x->code != y->code) {
        x_first = x->code < y->code;
        if (x->rank & AT_OR_AFTER && (x->code ^ y->code) >> 56 != 0) return x_first ? x : y;
    } else {
        const int order = compare_coded_tie<Kept>(*x, *y);
        x_first = order < 0 || (order == 0 && x < y);
    }
    code_against_winner<Kept>(x_first ? *y : *x, x_first ? *x : *y);
    return x_first ? x : y;
}

// A tournament of losers over the inputs (Knuth's layout: input j at node count + j, node n's
// match between its children 2n and 2n + 1): each node holds the input that lost there, coded
// against the one that won, and node 0 the winner of all. When the winner's input moves on,
// only its path is played again: every loser on it lost to the record just written, the
// reference of the new head's code.
template <bool Kept>
struct Tournament {
    MergeInput* inputs;
    unsigned count;
    MergeInput* losers[MERGE_ORDER];

    // Every match, from the inputs up, after the codes start again.
    void build() {
        MergeInput* winners[2 * MERGE_ORDER];
        for (unsigned j = 0; j < count; ++j) winners[count + j] = &inputs[j];
        for (unsigned node = count - 1; node > 0; --node) {
            MergeInput* winner = play<Kept>(winners[2 * node], winners[2 * node + 1]);
            losers[node] = winner == winners[2 * node] ? winners[2 * node + 1] : winners[2 * node];
            winners[node] = winner;
        }
        losers[0] = winners[1];
    }
    // The path of the winner's input, whose new head is coded against the record written.
    void replay() {
        MergeInput* winner = losers[0];
        for (unsigned node = (count + static_cast<unsigned>(winner - inputs)) / 2; node > 0; node /= 2) {
            MergeInput* loser = losers[node];
            if (play<Kept>(loser, winner) == loser) {
                losers[node] = winner;
                winner = loser;
            }
        }
        losers[0] = winner;
    }
};

// Codes pay where the heads share more than a prefix's bytes, as lines with long common
// beginnings do; elsewhere the first prefixes decide most selections at less cost. The first
// heads of a step tell which: they are its smallest records, one from every run.
bool worth_coding(const MergeInput* inputs, int count) {
    if (!coded.bytes || count < 2 || prefix_holds_key(inputs[0].prefixes[0])) return false;
    for (int j = 0; j < count; ++j)
        if (!inputs[j].tape->raw || inputs[j].prefixes[0] != inputs[0].prefixes[0]) return false;
    return true;
}

// The input whose head comes first, the earliest one among equals: most heads differ in
// their first prefix, which each input holds ready.
int best_head(MergeInput* inputs, int count) {
    int best = 0;
    uint64_t best_prefix = inputs[0].prefixes[0];
    for (int j = 1; j < count; ++j) {
        const uint64_t prefix = inputs[j].prefixes[0];
        if (prefix > best_prefix || (prefix == best_prefix && compare_equal_heads(inputs[best], inputs[j]) <= 0))
            continue;
        best = j;
        best_prefix = prefix;
    }
    return best;
}

void trace_step(const MergeInput* inputs, int count) {
    rt::fprintf(rt::stderr_stream, "%d nonempty runs to merge\n", count);
    for (int j = 0; j < count; ++j)
        rt::fprintf(rt::stderr_stream, "%s: %lu bytes\n", inputs[j].tape->name, trace_long(inputs[j].remaining));
}

// Writes a head's record, under -u only the first of each group of equal keys, and gives it
// back its newline: one piece to write, and a record that lies in the stream buffer leaves it
// as it was. -u keeps a copy, since the record goes when its input moves on.
[[gnu::always_inline]] inline void put_merged(char* record, size_t length, bool unique, bool* have_previous, rt::Stream* out) {
    const bool wanted = !unique || opens_key_group(*have_previous ? previous : nullptr, record);
    if (unique) {
        rt::memcpy(previous, record, length + 1);
        *have_previous = true;
    }
    record[length] = '\n';
    if (wanted) rt::stream_write(out, record, length + 1);
}

// Writes the best head and moves its input on; false when the input's run has ended.
bool put_and_advance(MergeInput* in, bool unique, bool* have_previous, rt::Stream* out) {
    put_merged(in->record, in->length, unique, have_previous, out);
    const long taken = in->remaining > 0 ? read_merge_record(in) : 0;
    in->remaining -= taken;
    return taken != 0;
}

// The same in a coded step, for the tournament's winner: its input's next head is coded
// against the record written. A record whole in the stream buffer is taken before the
// written one goes out, which stays untouched for the code; false when a record read into
// the input's buffer came after it, and the codes must start again. A run's end ranks last.
template <bool Kept>
bool put_and_advance_coded(MergeInput* in, bool unique, bool* have_previous, rt::Stream* out) {
    char* const record = in->record;
    const size_t length = in->length;
    const char* const reference = in->keep->spans[0].text;
    const uint32_t reference_length = in->key_length;
    if (in->remaining > 0 && take_whole(in)) {
        in->remaining -= static_cast<int64_t>(in->length + 1);
        found_record<true>(in);
        code_against<Kept>(*in, reference, reference_length, 0, reference);
        put_merged(record, length, unique, have_previous, out);
        return true;
    }
    put_merged(record, length, unique, have_previous, out);
    const long taken = in->remaining > 0 ? read_into_buffer(in) : 0;
    if (taken == 0) {
        in->rank = RUN_ENDED;
        in->code = 0;
        return true;
    }
    in->remaining -= taken;
    found_record<true>(in);
    return false;
}

// Writes the heads in order until every input's run has ended.
[[gnu::noinline]] void merge_heads(MergeInput* inputs, int count, bool unique, rt::Stream* out) {
    bool have_previous = false;
    while (count > 0) {
        const int best = best_head(inputs, count);
        if (put_and_advance(&inputs[best], unique, &have_previous, out)) continue;
        for (int j = best; j + 1 < count; ++j) inputs[j] = inputs[j + 1];
        --count;
    }
}

// The same by the tournament of the coded heads.
template <bool Kept>
[[gnu::noinline]] void merge_coded_heads(MergeInput* inputs, int count, bool unique, rt::Stream* out) {
    bool have_previous = false;
    Tournament<Kept> tournament{inputs, static_cast<unsigned>(count), {}};
    code_from_start<Kept>(inputs, count);
    tournament.build();
    for (;;) {
        MergeInput* winner = tournament.losers[0];
        if (winner->rank == RUN_ENDED) return;
        if (put_and_advance_coded<Kept>(winner, unique, &have_previous, out)) {
            tournament.replay();
        } else {
            code_from_start<Kept>(inputs, count);
            tournament.build();
        }
    }
}

// After a step every input tape gives up one run: a dummy when only dummies are left, else
// the real run just merged (or skipped as empty), and the next real run's length is read.
void advance_tapes() {
    for (int k = 0; k < TAPE_INPUTS; ++k) {
        Tape* tape = &Tapes[k];
        if (tape->runs == 0) continue;
        if (tape->dummy == tape->runs) {
            --tape->dummy;
            --tape->runs;
            continue;
        }
        --tape->runs;
        if (tape->runs > tape->dummy) tape->len = get_run_length(tape);
    }
}

// A tape is read front to back across phases and its merged runs are never read again, so
// the disk space of what has been read goes back as the merge goes on: the tapes then hold
// about one copy of the data. Best effort: a file system that cannot leaves the bytes.
void release_read_part(Tape* tape) {
    if (!tape->raw || !tape->stream) return;  // a registered input is the user's file
    const int64_t read = rt::ftell(tape->stream);
    const int64_t upto = read - read % RELEASE_GRANULE;
    if (upto <= tape->released) return;
    rt::discard_range(tape->stream->fd, tape->released, upto - tape->released);
    tape->released = upto;
}

void MergeStep(bool unique) {
    MergeInput inputs[MERGE_ORDER];
    int count = 0;
    uint64_t total = 0;  // wraps for registered files, whose output length is never written
    for (int k = 0; k < TAPE_INPUTS; ++k) {
        Tape* tape = &Tapes[k];
        if (tape->dummy == tape->runs || tape->len == 0) continue;
        inputs[count] = {tape, tape->len, MergeBuffers[count], nullptr, 0, 0, 0, 0, {}, &head_keeps[count], 0, 0, 0,
                         nullptr};
        total += static_cast<uint64_t>(tape->len);
        ++count;
    }

    Tape* out = &Tapes[TAPE_OUTPUT];
    ++out->runs;
    begin_run(out, static_cast<int64_t>(total));
    run_count = run_count > MERGE_ORDER - 1 ? run_count - (MERGE_ORDER - 1) : 0;  // five runs in, one out
    if (options.verbosity >= 2) trace_step(inputs, count);

    // A registered input may turn out empty (standard input is not tested beforehand).
    int live = 0;
    for (int j = 0; j < count; ++j) {
        long taken = read_merge_record(&inputs[j]);
        if (taken == 0) continue;
        inputs[j].remaining -= taken;
        inputs[live++] = inputs[j];
    }
    count = live;
    if (worth_coding(inputs, count)) {
        for (int j = 0; j < count; ++j) take_coded_key(&inputs[j]);
        if (coded.kept)
            merge_coded_heads<true>(inputs, count, unique, out->stream);
        else
            merge_coded_heads<false>(inputs, count, unique, out->stream);
    } else {
        merge_heads(inputs, count, unique, out->stream);
    }
    flush_tape(out);
    advance_tapes();
    for (int k = 0; k < TAPE_INPUTS; ++k) release_read_part(&Tapes[k]);
}

void trace_phase() {
    const Tape& out = Tapes[TAPE_OUTPUT];
    rt::fprintf(rt::stderr_stream, rt::msg_get(1789, "Cycle %d: %d runs to merge\n", "I num1 num2"), cycle,
                static_cast<int>(run_count));
    rt::fprintf(rt::stderr_stream,
                rt::msg_get(1790, "Output tape has %d runs (%d dummy), len=%lu\n", "I num1 num2 num3"),
                static_cast<int>(out.runs), static_cast<int>(out.dummy), trace_long(out.len));
    for (int k = 0; k < TAPE_INPUTS; ++k) {
        const Tape& tape = Tapes[k];
        if (!tape.stream) continue;
        rt::fprintf(rt::stderr_stream,
                    rt::msg_get(3709, "%s: tape %d has %d runs (%d dummy), len=%lu, seek=%lu\n",
                                "I num1 num2 num3 num4 num5"),
                    tape.name, k, static_cast<int>(tape.runs), static_cast<int>(tape.dummy),
                    trace_long(tape.len), trace_long(rt::ftell(tape.stream)));
    }
}

void MergePhase(int i) {
    bool unique = false;
    Tape* out = &Tapes[TAPE_OUTPUT];
    if (run_count <= MERGE_ORDER) {
        unique = options.unique;
        if (unique && !previous) previous = static_cast<char*>(MustAlloc(options.maxrec + 1, 1));
        if (out->stream) rt::fclose(out->stream);
        out->stream = OutputStream;
        out->name = OutputName;
        out->raw = false;
    } else {
        // Cut the runs already merged away, so the disk holds no stale copy of them.
        rt::rewind(out->stream);
        if (rt::chsize(out->stream->fd, 0) != 0) TapeError(out);
        out->released = 0;
    }
    out->runs = 0;
    out->dummy = 0;
    if (options.verbosity >= 1) {
        ++cycle;
        trace_phase();
    }
    while (Tapes[i].runs != 0) MergeStep(unique);
}

}  // namespace

void set_merge_buffers(char* block) {
    const size_t size = size_t{options.maxrec} + 1;
    for (int j = 0; j < TAPE_INPUTS; ++j) MergeBuffers[j] = block + j * size;
}

int run_table_row(uint64_t runs) {
    int row = 1;
    while (row + 1 < RUN_TABLE_ROWS && RunTable[row].total < runs) ++row;
    return row;
}

uint64_t runs_written() { return run_count; }

Tape* ChooseTape() {
    ++run_count;
    const RunRow& row = RunTable[run_table_row(run_count)];
    int k = 0;
    while (Tapes[k].runs >= row.target[k]) ++k;
    Tape* tape = &Tapes[k];
    if (!tape->stream) open_tape(tape);
    ++tape->runs;
    return tape;
}

void register_input_tape(rt::Stream* stream, const char* name) {
    Tape* tape = &Tapes[run_count++];
    *tape = {TAPE_WHOLE_FILE, 0, 1, stream, name, false, 0};
}

void begin_run(Tape* tape, int64_t length) {
    if (tape->runs == 1)
        tape->len = length;
    else
        put_run_length(tape, length);
}

int64_t begin_unsized_run(Tape* tape) {
    if (tape->runs == 1) return 0;
    if (rt::fseek(tape->stream, sizeof(int64_t), rt::SEEK_FROM_CURRENT) != 0) TapeError(tape);
    return rt::ftell(tape->stream);
}

void end_unsized_run(Tape* tape, int64_t start) {
    rt::Stream* stream = tape->stream;
    const int64_t end = rt::ftell(stream);
    if (start < 0 || end < 0) TapeError(tape);
    if (tape->runs == 1) {
        tape->len = end - start;
        return;
    }
    if (rt::fseek(stream, start - static_cast<int64_t>(sizeof(int64_t)), rt::SEEK_FROM_START) != 0) TapeError(tape);
    put_run_length(tape, end - start);
    if (rt::fseek(stream, end, rt::SEEK_FROM_START) != 0) TapeError(tape);
}

void write_run(const SortedRecords& run) {
    Tape* tape = ChooseTape();
    const int64_t size = static_cast<int64_t>(run.bytes);
    begin_run(tape, size);
    if (options.verbosity >= 2)
        rt::fprintf(rt::stderr_stream, "%s: flush run %d on tape %d: %d records, %d bytes\n", tape->name,
                    static_cast<int>(tape->runs), static_cast<int>(tape - Tapes),
                    static_cast<int>(run.count), static_cast<int>(size));
    for (size_t j = 0; j < run.count; ++j) WriteRecord(run.text + run.offsets[j], tape->stream);
    flush_tape(tape);
}

int PolyphaseMerge() {
    choose_tie_levels();
    choose_coding();
    if (options.verbosity >= 1)
        rt::fprintf(rt::stderr_stream, rt::msg_get(1787, "Begin polyphase merge...\n", "I"));
    const RunRow& row = RunTable[run_table_row(run_count)];
    run_count = 0;
    for (int k = 0; k < TAPE_INPUTS; ++k) {
        Tape* tape = &Tapes[k];
        if (tape->runs < row.target[k]) {
            tape->dummy = row.target[k] - tape->runs;
            tape->runs = row.target[k];
        }
        run_count += tape->runs;
        if (tape->stream && tape->raw) {
            flush_tape(tape);
            rt::rewind(tape->stream);
        }
    }

    int i = run_count == 1 ? 0 : TAPE_INPUTS - 1;  // the tape the coming phase empties
    for (;;) {
        if (!Tapes[TAPE_OUTPUT].stream) open_tape(&Tapes[TAPE_OUTPUT]);
        MergePhase(i);
        if (run_count < 2) break;
        Tape emptied = Tapes[i];
        Tapes[i] = Tapes[TAPE_OUTPUT];
        Tapes[TAPE_OUTPUT] = emptied;
        rt::rewind(Tapes[i].stream);
        i = i == 0 ? TAPE_INPUTS - 1 : i - 1;
    }
    run_count = 0;  // the last step counts its own output as one more run; nothing is left
    Tapes[TAPE_OUTPUT].stream = nullptr;  // the output was only lent; the driver closes it
    if (options.verbosity >= 1)
        rt::fprintf(rt::stderr_stream, rt::msg_get(1788, "Polyphase merge finished\n", "I"));
    return 0;
}

void TapeError(const Tape* tape) {
    // The last phase writes the output itself: a failure there is the output's write error.
    rt::diag_print(tape->stream == OutputStream ? MSG_WRITE_ERROR : "3710##!temporary file error \"%s\"",
                   tape->name);
    sort_exit(2);
}

void start_tapes() {
    CloseTapes();
    for (Tape& tape : Tapes) tape = Tape{};
    run_count = 0;
    cycle = 0;
    if (previous) rt::free(previous);  // sized by the maxrec of the run that made it
    previous = nullptr;
}

void CloseTapes() {
    for (Tape& tape : Tapes) {
        // The last phase lends the OutputStream to the output tape; the driver closes it.
        if (tape.stream && tape.stream != OutputStream) rt::fclose(tape.stream);
        tape.stream = nullptr;
    }
}
