#include <cstdio>

#include "wave.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("sndspan.exe in_wave_name sampleRate\n");
        return 1;
    }
    // Only the file name is read; the rate is always 8000. The object lives until the process ends.
    static TWave* const wave = new TWave(8000);
    wave->ReadWaveFile(argv[1]);
    return 0;
}
