#!/usr/bin/env python3
"""Deterministic benchmark inputs: gen.py KIND MEGABYTES OUTPUT.

KIND is one of words, numeric, short, sorted, reversed, dups. The same arguments give the
same bytes on every machine: the generator is a fixed 64-bit xorshift, not the library's.
"""
import sys

LETTERS = b"abcdefghijklmnopqrstuvwxyz"


class Rng:
    def __init__(self, seed):
        self.state = seed or 0x9E3779B97F4A7C15

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 7
        x ^= (x << 17) & 0xFFFFFFFFFFFFFFFF
        self.state = x
        return x

    def below(self, n):
        return self.next() % n


def word(rng, low, high):
    n = low + rng.below(high - low + 1)
    return bytes(LETTERS[rng.below(26)] for _ in range(n))


def lines(kind, rng):
    # Lines draw on a pool of 2^16 random words: fast to make, and still ~10^26 distinct lines.
    pool = [word(rng, 2, 10) for _ in range(1 << 16)]
    short = [word(rng, 0, 3) for _ in range(1 << 16)]
    pick = lambda: pool[rng.next() & 0xFFFF]

    def words_line():
        return b" ".join([pick() for _ in range(1 + rng.below(6))])

    def numeric_line():
        # name:group:amount:comment, sorted by -t: -k3n; amounts repeat, so keys tie often.
        return b"%s:%s:%d:%s" % (pick(), pick()[:3], rng.below(100000), pick())

    if kind in ("words", "sorted", "reversed"):
        return words_line
    if kind == "numeric":
        return numeric_line
    if kind == "short":
        return lambda: short[rng.next() & 0xFFFF]
    if kind == "dups":
        vocabulary = [words_line() for _ in range(100)]
        return lambda: vocabulary[rng.below(len(vocabulary))]
    sys.exit("unknown kind " + kind)


def main():
    kind, megabytes, output = sys.argv[1], float(sys.argv[2]), sys.argv[3]
    target = int(megabytes * 1000 * 1000)
    rng = Rng(0x5EED0000 + sum(kind.encode()) * 7919 + int(megabytes * 10))
    make = lines(kind, rng)
    chunks, size = [], 0
    while size < target:
        line = make() + b"\n"
        chunks.append(line)
        size += len(line)
    if kind in ("sorted", "reversed"):
        chunks.sort(reverse=(kind == "reversed"))  # plain byte order, as LC_ALL=C
    with open(output, "wb") as f:
        f.write(b"".join(chunks))


if __name__ == "__main__":
    main()
