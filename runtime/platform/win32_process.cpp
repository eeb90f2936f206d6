// Windows backend of the process services: the process heap, the message box, the process
// end with its full status, console events on the system's console-control thread, the
// environment block and the top-level exception filter.
#include <windows.h>

#include "platform/platform.h"

namespace platform {

namespace {

ConsoleHandler console_handler = nullptr;

BOOL WINAPI route_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // close, log-off, shut-down
    ConsoleHandler handler = console_handler;
    return handler != nullptr && handler(event == CTRL_C_EVENT ? CONSOLE_CTRL_C : CONSOLE_CTRL_BREAK);
}

// The compiler has no structured exception frames; the top-level filter stands for the
// frame around start-up: the system's verdict decides, and the handler ends the process
// with the exception code.
LONG WINAPI end_on_exception(EXCEPTION_POINTERS* info) {
    DWORD code = info->ExceptionRecord->ExceptionCode;
    SetUnhandledExceptionFilter(nullptr);  // the system's own filter must not call this one again
    LONG verdict = UnhandledExceptionFilter(info);
    if (verdict == EXCEPTION_EXECUTE_HANDLER) ExitProcess(code);
    return verdict;
}

// The "NAME=value" entries of the block, up to its empty entry, as a null-terminated array.
char** environment_entries() {
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) return nullptr;
    size_t count = 0;
    for (char* e = block; *e != '\0'; e += lstrlenA(e) + 1) ++count;
    auto** entries = static_cast<char**>(HeapAlloc(GetProcessHeap(), 0, (count + 1) * sizeof(char*)));
    if (entries == nullptr) return nullptr;
    size_t n = 0;
    for (char* e = block; *e != '\0'; e += lstrlenA(e) + 1) entries[n++] = e;
    entries[n] = nullptr;
    return entries;
}

}  // namespace

Handle process_heap() { return reinterpret_cast<Handle>(GetProcessHeap()); }

void* heap_alloc(Handle heap, size_t size) {
    return HeapAlloc(reinterpret_cast<HANDLE>(heap), HEAP_ZERO_MEMORY, size);
}

void* heap_realloc(Handle heap, void* block, size_t size) {
    return HeapReAlloc(reinterpret_cast<HANDLE>(heap), HEAP_ZERO_MEMORY, block, size);
}

bool heap_free(Handle heap, void* block) { return HeapFree(reinterpret_cast<HANDLE>(heap), 0, block) != 0; }

void message_box(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

uint32_t process_id() { return GetCurrentProcessId(); }

void process_start() {
    SetUnhandledExceptionFilter(end_on_exception);
    SetFileApisToOEM();
}

void park_thread() {
    for (;;) Sleep(INFINITE);
}

void exit_process(uint32_t status) { ExitProcess(status); }

bool console_events(ConsoleHandler handler) {
    console_handler = handler;
    return SetConsoleCtrlHandler(route_console_event, TRUE) != 0;
}

char** host_environment() {
    static char** const entries = environment_entries();
    return entries;
}

}  // namespace platform
