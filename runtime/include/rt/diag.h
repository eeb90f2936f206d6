// Diagnostics and messages: numbered texts ("3581##!memory allocation failure"), catalog
// lookup of their wording, the "!" error suffix, and the texts of error numbers.
#pragma once

namespace rt {

extern const char* prog_name;  // null: diagnostics carry no prefix

// One line on stderr: "prog_name: ", the resolved wording filled with the arguments, for a
// wording starting with '!' ": " and the error text, then LF. Returns the LF's put result;
// errnum is the same afterwards.
int diag_print(const char* format, ...);
// The wording of message number in set 1 of the catalog, or default_text; a catalog text
// lasts until the next lookup. kind ("E filename", "I num" ...) documents the arguments.
const char* msg_get(int number, const char* default_text, const char* kind);
// True for a numbered text "N##wording" (N as strtol reads it in base 0), with N and where
// the wording starts; errnum is the same afterwards.
bool numbered_text(const char* text, int* number, const char** wording);
// For "N##wording": msg_get(N, "wording", ""); any other text comes back unchanged.
const char* msg_resolve(const char* text);
// The text of an error number; it may lie in a buffer that the next call overwrites.
const char* strerror(int code);
// strdup that reports message 3581 through diag_print when memory runs out (null then).
char* strdup_diag(const char* text);

}  // namespace rt
