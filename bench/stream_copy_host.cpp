// Copies a file byte by byte through the host's stdio getc/putc: the yardstick.
// Usage: stream_copy_host IN OUT
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!in || !out) return 2;
    for (int c; (c = getc(in)) != EOF;) putc(c, out);
    return std::fclose(out) != 0 || std::fclose(in) != 0;
}
