// Diagnostics and messages: numbered texts ("3581##!memory allocation failure"), catalog
// lookup of their wording, the "!" error suffix, and the texts of error numbers.
#pragma once

namespace rt {

extern const char* prog_name;  // null: diagnostics carry no prefix

int diag_print(const char* format, ...);
const char* msg_get(int number, const char* default_text, const char* kind);
const char* msg_resolve(const char* text);
const char* strerror(int code);
char* strdup_diag(const char* text);

}  // namespace rt
