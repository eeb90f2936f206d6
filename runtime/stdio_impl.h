// Stream and descriptor internals: the slow paths the public forms lean on, the string
// streams behind the formatter, and the descriptor table.
#pragma once
#include <cstdint>

#include "rt/stdio.h"

namespace rt {

// ---- streams (stream.cpp) -----------------------------------------------------------------
extern uint32_t linebuf_pending;  // bit i: stream i is line buffered and holds unwritten output

void stream_write_out(Stream* s);       // pre: [mark, cur) is output to write
void stream_drop_readahead(Stream* s);  // gives [cur, mark) back to the descriptor
void stream_setup(Stream* s);           // pre: ST_BUFSET is clear

// Makes record an output stream over buffer; a put beyond length bytes fails with ST_ERR.
// The caller adds the terminating NUL.
Stream* stream_open_string(char* buffer, int length, const char* mode, Stream* record);

// Closes every stream in use, lowest index first: the exit sequence calls it.
void close_all_streams();

// ---- descriptors (descriptor.cpp) ---------------------------------------------------------
// Creates the descriptor table with the three standard handles (start-up calls it; the
// descriptor calls also call it on first use).
void fd_table_init();

// The descriptor table: platform handles by descriptor number. A null slot is free; a slot
// holding -1 is open without a device. It grows one slot at a time and never shrinks.
extern intptr_t* fd_table;
extern int fd_count;
int fd_alloc(intptr_t handle);          // lowest free slot, or -1 with errnum 4
int fd_install(int n, intptr_t handle); // closes what slot n held; n, or -1 with errnum 4

// Stores the platform's last error in errnum, five codes rewritten; returns -1.
int map_win32_error();

}  // namespace rt
