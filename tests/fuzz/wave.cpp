// sndprobe's WAV check on a fuzzed file: whatever the sizes in the file say, it reads only
// what the file holds and takes no more memory than that (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../runtime/scratch_files.h"
#include "wave.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The accepted files' lines.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchDir scratch;
    static const std::string path = scratch.path("fuzz.wav");
    write_host_file(path, std::string(reinterpret_cast<const char*>(data), size));
    TWave wave(8000);
    wave.ReadWaveFile(path.c_str());
    return 0;
}
