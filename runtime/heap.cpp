// Zero-filled allocation straight from the process heap. Failures are shown in a message
// box, because they may come before or outside any usable output stream, and the program
// goes on; callers test for null.
#include "platform/platform.h"
#include "rt/diag.h"
#include "rt/error.h"
#include "rt/format.h"
#include "rt/process.h"

namespace rt {

namespace {

platform::Handle heap = platform::NULL_HANDLE;  // obtained at the first allocation

constexpr size_t HEAP_MESSAGE_SIZE = 1024;

[[gnu::cold]] void show_message(const char* text) { platform::message_box(text, prog_name); }

// The heap handle, fetched on first use; on failure the next allocation tries again.
bool heap_known(const char* routine) {
    if (heap != platform::NULL_HANDLE) return true;
    heap = platform::process_heap();
    if (heap != platform::NULL_HANDLE) return true;
    uint32_t code = platform::last_error();
    char text[HEAP_MESSAGE_SIZE];
    sprintf(text, "%s%s failed: GetProcessHeap() failed: %s", "", routine,
            strerror(static_cast<int>(code)));
    show_message(text);
    errnum = static_cast<int>(code);
    return false;
}

// errnum is left alone on success, so an allocation between a failing call and its report
// does not lose the report's error.
void* checked(void* block) {
    if (block == nullptr) {
        uint32_t code = platform::last_error();
        errnum = code != 0 ? static_cast<int>(code) : static_cast<int>(platform::ERR_NOT_ENOUGH_MEMORY);
    }
    return block;
}

unsigned long address_of(void* block) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block));
}

}  // namespace

void* malloc(size_t size) {
    if (!heap_known("malloc()")) return nullptr;
    return checked(platform::heap_alloc(heap, size));
}

void* realloc(void* block, size_t size) {
    if (block == nullptr) return malloc(size);
    if (!heap_known("realloc()")) return nullptr;
    return checked(platform::heap_realloc(heap, block, size));
}

void free(void* block) {
    char text[HEAP_MESSAGE_SIZE];
    if (heap == platform::NULL_HANDLE) {
        sprintf(text, "%sfree(0x%lx) failed: heap not initialized", "", address_of(block));
        show_message(text);
        return;
    }
    if (block == nullptr || platform::heap_free(heap, block)) return;
    int saved = errnum;
    sprintf(text, "%sfree(0x%lx) failed: HeapFree() failed: %s", "", address_of(block),
            strerror(static_cast<int>(platform::last_error())));
    show_message(text);
    errnum = saved;
}

}  // namespace rt
