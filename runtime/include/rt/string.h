// Memory and string routines. Byte comparisons are unsigned.
#pragma once
#include <cstddef>

namespace rt {

void* memchr(const void* p, int c, size_t n);
int memcmp(const void* a, const void* b, size_t n);  // exactly -1, 0 or 1
void* memcpy(void* dst, const void* src, size_t n);
void* memset(void* p, int c, size_t n);
char* strcpy(char* dst, const char* src);
size_t strlen(const char* s);

int strcmp(const char* a, const char* b);
char* strchr(const char* s, int c);  // the terminating NUL can be found
int strcasecmp(const char* a, const char* b);
int strncasecmp(const char* a, const char* b, size_t n);
char* tolower_string(char* text);

char* strdup(const char* text);  // heap copy, null when memory runs out; prints nothing

}  // namespace rt
