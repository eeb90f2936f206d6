// sndprobe's WAV check on a fuzzed file: whatever the sizes in the file say, it reads only
// what the file holds and takes no more memory than that (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "memory_file.h"
#include "wave.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The accepted files' lines.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    TWave wave(8000);
    wave.ReadWaveFile(file.replace(data, size));
    return 0;
}
