// gencat [-r refmsgfile] catfile msgfile... (or --help, --version): compiles the message
// sources into one catalog file; with -r, every message must be one of the reference source
// and take the same arguments. "-" reads a source from standard input or writes the catalog
// to standard output. On any error nothing is written: the catalog goes to a temporary file
// beside catfile that replaces catfile only when it is complete.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>

#include "gencat.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "usage: gencat [-r refmsgfile] catfile msgfile...\n";

int usage() {
    std::cerr << USAGE;
    return EXIT_USAGE;
}

// What --help and --version print goes to standard output; a failed write is a failure.
int answer(const std::string& text) {
    std::cout << text;
    return std::cout.flush() ? EXIT_OK : EXIT_FAILED;
}

// Why path cannot be opened, in the words of the file system where it has some.
std::string open_failure(const std::string& path) {
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    if (error)
        return error.message();
    if (fs::is_directory(status))
        return "is a directory";
    return "cannot be read";
}

std::string read_source(const std::string& path) {
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin), {});
    std::ifstream in(path, std::ios::binary);
    if (!in || fs::is_directory(path))  // a directory opens here but reads nothing
        throw gencat::CatalogError(path, 0, open_failure(path));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw gencat::CatalogError(path, 0, "read error");
    return text.str();
}

void add_source(const std::string& name, gencat::Catalog& catalog) {
    std::string text = read_source(name);
    gencat::parse_source(text, name == "-" ? "standard input" : name, catalog);
}

std::string temporary_name(const fs::path& target) {
    std::random_device random;
    std::ostringstream name;
    name << target.string() << ".tmp" << std::hex << random();
    return name.str();
}

void write_output(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!std::cout.flush())
            throw gencat::CatalogError("standard output", 0, "write error");
        return;
    }
    std::string partial = temporary_name(path);
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
        throw gencat::CatalogError(path, 0, "cannot be created");
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code error;
    if (!out)
        error = std::make_error_code(std::errc::io_error);
    else
        fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial);
        throw gencat::CatalogError(path, 0, error.message());
    }
}

void report(const gencat::CatalogError& error) {
    std::cerr << "gencat: " << error.file;
    if (error.line > 0)
        std::cerr << ':' << error.line;
    std::cerr << ": " << error.what() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--version")
        return answer("gencat (" ZEQ_PACKAGE ") " ZEQ_VERSION "\n");
    if (argc > 1 && std::string_view(argv[1]) == "--help")
        return answer(USAGE);
    int first = 1;
    const char* reference_file = nullptr;
    if (argc > 2 && std::string_view(argv[1]) == "-r") {
        reference_file = argv[2];
        first = 3;
    }
    if (argc - first < 2)
        return usage();
    for (int i = first; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.size() > 1 && arg[0] == '-') {
            std::cerr << "gencat: unknown option \"" << arg << "\"\n";
            return usage();
        }
    }
    std::string catfile = argv[first];
    try {
        gencat::Catalog catalog;
        for (int i = first + 1; i < argc; ++i)
            add_source(argv[i], catalog);
        if (reference_file != nullptr) {
            gencat::Catalog reference;
            add_source(reference_file, reference);
            gencat::check_against(catalog, reference);
        }
        std::string bytes = gencat::write_catalog(catalog);
        write_output(catfile, bytes);
    } catch (gencat::CatalogError& error) {
        if (error.file.empty())
            error.file = catfile;
        report(error);
        return EXIT_FAILED;
    } catch (const std::exception& error) {
        std::cerr << "gencat: " << error.what() << '\n';
        return EXIT_FAILED;
    }
    return EXIT_OK;
}
