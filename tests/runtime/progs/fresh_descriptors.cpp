// Prints the descriptor table as a fresh process sets it up: its slot count and whether each
// standard descriptor holds a handle.
#include <cstdio>

#include "stdio_impl.h"

int main() {
    rt::fd_table_init();
    std::printf("slots=%d", rt::fd_count);
    for (int fd = 0; fd < 3; ++fd) std::printf(" %d=%s", fd, rt::fd_table[fd] != 0 ? "handle" : "none");
    std::printf("\n");
    return 0;
}
