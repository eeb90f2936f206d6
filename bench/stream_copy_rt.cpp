// Copies a file byte by byte through the layer's inline getc/putc forms.
// Usage: stream_copy_rt IN OUT [BUFFER_SIZE]; without a size the streams decide their own.
#include <cstdlib>

#include "rt/stdio.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    rt::Stream* in = rt::fopen(argv[1], "rb");
    rt::Stream* out = rt::fopen(argv[2], "wb");
    if (!in || !out) return 2;
    if (argc > 3) {
        size_t size = std::strtoul(argv[3], nullptr, 10);
        if (rt::setvbuf(in, nullptr, rt::BUF_FULL, size) != 0) return 2;
        if (rt::setvbuf(out, nullptr, rt::BUF_FULL, size) != 0) return 2;
    }
    for (int c; (c = rt::getc(in)) != rt::EOF_CHAR;) rt::putc(c, out);
    return rt::fclose(out) != 0 || rt::fclose(in) != 0;
}
