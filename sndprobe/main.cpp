#include <cstdio>
#include <cstring>

#include "wave.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("sndspan.exe in_wave_name sampleRate\n");
        return 1;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("sndprobe (%s) %s\n", ZEQ_PACKAGE, ZEQ_VERSION);
        return 0;
    }
    // Only the file name is read; the rate is always 8000. The object lives until the process ends.
    static TWave* const wave = new TWave(8000);
    wave->ReadWaveFile(argv[1]);
    return 0;
}
