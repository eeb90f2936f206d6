#!/usr/bin/env python3
"""Deterministic benchmark inputs: gen.py KIND MEGABYTES OUTPUT.

KIND is one of words, numeric, short, sorted, reversed, dups, logs, paths. The same arguments
give the same bytes on every machine: the generator is a fixed 64-bit xorshift, not the
library's. logs and paths share long prefixes between lines: log lines of one day with
timestamps in random order, and deep file paths under a few roots.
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


PROGRAMS = [b"cron", b"sshd", b"systemd", b"kernel", b"nginx", b"postfix/smtpd", b"dbus-daemon",
            b"NetworkManager", b"containerd", b"rsyslogd", b"chronyd", b"auditd"]
ROOTS = [b"/usr/share/doc", b"/usr/lib/x86_64-linux-gnu", b"/usr/share/locale",
         b"/usr/lib/python3/dist-packages", b"/var/lib/dpkg", b"/home/user/src"]
SUBDIRS = [b"doc", b"examples", b"html", b"api", b"src", b"include", b"lib", b"share",
           b"tests", b"LC_MESSAGES", b"images", b"man", b"man1", b"internal", b"utils",
           b"templates", b"static", b"css", b"js", b"fonts", b"config", b"data"]
EXTENSIONS = [b"txt", b"gz", b"html", b"py", b"h", b"so", b"mo", b"png", b"json", b"md"]


def log_lines(rng, pick):
    # "2026-12-13T09:17:07.281 host-03 cron[7420]: message": one day of milliseconds in
    # random order, 16 hosts, a few process ids per program, so -k3,3 ties often.
    pids = {name: [100 + rng.below(40000) for _ in range(4)] for name in PROGRAMS}

    def line():
        hours, rest = divmod(rng.below(86400000), 3600000)
        minutes, rest = divmod(rest, 60000)
        seconds, millis = divmod(rest, 1000)
        program = PROGRAMS[rng.below(len(PROGRAMS))]
        message = b" ".join([pick() for _ in range(2 + rng.below(8))])
        return b"2026-12-13T%02d:%02d:%02d.%03d host-%02d %s[%d]: %s" % (
            hours, minutes, seconds, millis, 1 + rng.below(16), program,
            pids[program][rng.below(4)], message)

    return line


def path_lines(rng, pick):
    # /root/package/subdirs.../file.ext: 2000 packages, up to five levels of common folder
    # names below each, so neighbours in order share most of their bytes.
    packages = [b"%s-%s" % (pick(), pick()) for _ in range(2000)]

    def line():
        parts = [ROOTS[rng.below(len(ROOTS))], packages[rng.below(len(packages))]]
        parts += [SUBDIRS[rng.below(len(SUBDIRS))] for _ in range(rng.below(6))]
        parts.append(b"%s.%s" % (pick(), EXTENSIONS[rng.below(len(EXTENSIONS))]))
        return b"/".join(parts)

    return line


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
    if kind == "logs":
        return log_lines(rng, pick)
    if kind == "paths":
        return path_lines(rng, pick)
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
