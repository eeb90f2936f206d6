// Looks up message 1 through msg_get, then exits; an exit routine registered before the
// lookup runs after the catalog's own and reports on descriptor 2 whether descriptor
// argv[1] (the catalog's) is still open. Run in a fresh process: the registration is
// process state.
#include <cstdlib>
#include <string_view>

#include "rt/diag.h"
#include "rt/nl_types.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "rt/stdlib.h"

namespace {

int catalog_fd = -1;

void report(std::string_view text) { rt::write(2, text.data(), text.size()); }

void report_descriptor() { report(rt::fcntl(catalog_fd, rt::FC_GETFD) == -1 ? "closed" : "open"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    catalog_fd = std::atoi(argv[1]);
    rt::atexit(report_descriptor);
    if (std::string_view(rt::msg_get(1, "default", "I")) == "default")
        report("no catalog: ");
    rt::exit(0);
}
