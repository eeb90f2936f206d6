// Runs command-line cases from a case file: each case names a program, its arguments, input
// files, standard input and environment, and the exact standard output, standard error and
// exit status it must give. See README.md beside this file for the format.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Case {
    std::string name;
    int line = 0;
    std::string program = "sort";
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    std::optional<std::string> stdin_text;
    std::optional<std::string> stdin_file;
    std::vector<std::string> env;  // NAME=VALUE to set, or -NAME to unset
    std::vector<std::string> setup;
    std::vector<std::string> checks;
    std::optional<std::string> stdout_text;
    std::optional<std::string> stdout_file;
    std::string stderr_text;
    bool stdout_any = false;
    bool stderr_any = false;
    int status = 0;
    int signal = 0;
    bool keep_temp = false;
    bool also_y2 = false;
    bool order_check = true;  // a successful sort's output must pass sort -c
    int timeout = 20;
    std::vector<std::string> only_on;  // platforms the case runs on (empty: every one)
    bool text_output = false;          // stdout and stderr are text: CR LF where the platform says
};

struct Defaults {
    bool also_y2 = false;
    bool text_output = false;
    std::string program = "sort";
};

struct Config {
    std::map<std::string, std::string> programs;
    std::vector<std::string> emulator;  // words put before every program run
    std::string platform = "posix";     // the platform the programs are built for
    std::string long_width = "long64";  // long32 or long64: the width of the programs' long
    std::string build_dir;
    std::string cases_dir;
};

[[noreturn]] void fail_parse(const std::string& file, int line, const std::string& what) {
    std::cerr << file << ":" << line << ": " << what << "\n";
    std::exit(2);
}

// Reads one double-quoted string with C escapes starting at text[pos] == '"'.
std::string read_quoted(const std::string& text, size_t& pos, const std::string& file, int line) {
    std::string out;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
        char c = text[pos++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size()) fail_parse(file, line, "backslash at end of line");
        char e = text[pos++];
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '0': out += '\0'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                if (pos + 2 > text.size()) fail_parse(file, line, "short \\x escape");
                out += static_cast<char>(std::stoi(text.substr(pos, 2), nullptr, 16));
                pos += 2;
                break;
            }
            default: fail_parse(file, line, std::string("unknown escape \\") + e);
        }
    }
    if (pos >= text.size()) fail_parse(file, line, "unterminated string");
    ++pos;
    return out;
}

// Splits a line into words: bare words, 'literal' words and "escaped" words.
std::vector<std::string> split_words(const std::string& text, const std::string& file, int line) {
    std::vector<std::string> words;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size()) break;
        std::string word;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
            if (text[pos] == '"') {
                word += read_quoted(text, pos, file, line);
            } else if (text[pos] == '\'') {
                size_t close = text.find('\'', pos + 1);
                if (close == std::string::npos) fail_parse(file, line, "unterminated '");
                word += text.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                word += text[pos++];
            }
        }
        words.push_back(word);
    }
    return words;
}

// A content value: one or more quoted strings, concatenated.
std::string read_content(const std::string& text, const std::string& file, int line) {
    std::string out;
    size_t pos = 0;
    while (true) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        if (pos >= text.size()) break;
        if (text[pos] != '"') fail_parse(file, line, "expected a \"quoted string\"");
        out += read_quoted(text, pos, file, line);
    }
    return out;
}

// Applies one directive of a case; returns the content that a "+" line continues, or null.
// "on PLATFORM DIRECTIVE" applies DIRECTIVE only when the programs are built for PLATFORM, or
// when their long has the width named (long32, long64).
std::string* apply_directive(Case& c, const std::string& key, const std::string& rest, const Config& cfg,
                             const std::string& path, int line) {
    static std::string ignored;  // continuation target of a directive for another platform
    if (key == "on") {
        size_t space = rest.find_first_of(" \t");
        if (space == std::string::npos) fail_parse(path, line, "'on' needs a platform and a directive");
        std::string text = rest.substr(rest.find_first_not_of(" \t", space));
        size_t key_end = text.find_first_of(" \t");
        std::string inner_rest = key_end == std::string::npos ? "" : text.substr(key_end + 1);
        const std::string tag = rest.substr(0, space);
        if (tag != cfg.platform && tag != cfg.long_width) return &ignored;
        return apply_directive(c, text.substr(0, key_end), inner_rest, cfg, path, line);
    }
    if (key == "only") {
        c.only_on = split_words(rest, path, line);
        return nullptr;
    }
    if (key == "program") c.program = rest;
    else if (key == "args") {
        for (auto& w : split_words(rest, path, line)) c.args.push_back(w);
    } else if (key == "file") {
        size_t sp = rest.find_first_of(" \t");
        std::string name = split_words(rest.substr(0, sp), path, line).at(0);
        c.files.emplace_back(name, read_content(sp == std::string::npos ? "" : rest.substr(sp), path, line));
        return &c.files.back().second;
    } else if (key == "stdin") {
        c.stdin_text = read_content(rest, path, line);
        return &*c.stdin_text;
    } else if (key == "stdin-file") c.stdin_file = rest;
    else if (key == "env") c.env.push_back(rest.starts_with('"') ? split_words(rest, path, line).at(0) : rest);
    else if (key == "setup") c.setup.push_back(rest);
    else if (key == "check") c.checks.push_back(rest);
    else if (key == "stdout") {
        c.stdout_text = read_content(rest, path, line);
        return &*c.stdout_text;
    } else if (key == "stdout-file") c.stdout_file = rest;
    else if (key == "stdout-any") c.stdout_any = true;
    else if (key == "stderr") {
        c.stderr_text = read_content(rest, path, line);
        return &c.stderr_text;
    } else if (key == "stderr-any") c.stderr_any = true;
    else if (key == "status") c.status = std::stoi(rest), c.signal = 0;  // the one or the other
    else if (key == "signal") c.signal = std::stoi(rest);
    else if (key == "keep-temp") c.keep_temp = true;
    else if (key == "also-y2") c.also_y2 = true;
    else if (key == "text-output") c.text_output = true;
    else if (key == "binary-output") c.text_output = false;
    else if (key == "no-y2") c.also_y2 = false;
    else if (key == "no-check") c.order_check = false;
    else if (key == "timeout") c.timeout = std::stoi(rest);
    else fail_parse(path, line, "unknown directive " + key);
    return nullptr;
}

std::vector<Case> parse_cases(const std::string& path, const Config& cfg) {
    std::ifstream in(path);
    if (!in) fail_parse(path, 0, "cannot open case file");
    std::vector<Case> cases;
    Defaults defaults;
    std::string* last_content = nullptr;  // target of "+" continuation lines
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        ++line;
        size_t start = raw.find_first_not_of(" \t");
        if (start == std::string::npos || raw[start] == '#') continue;
        std::string text = raw.substr(start);
        size_t space = text.find_first_of(" \t");
        std::string key = text.substr(0, space);
        std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
        if (key == "+") {
            if (!last_content) fail_parse(path, line, "'+' continues nothing");
            *last_content += read_content(rest, path, line);
            continue;
        }
        last_content = nullptr;
        if (key == "defaults") {
            for (const auto& w : split_words(rest, path, line)) {
                if (w == "also-y2") defaults.also_y2 = true;
                else if (w == "text-output") defaults.text_output = true;
                else if (w.rfind("program=", 0) == 0) defaults.program = w.substr(8);
                else fail_parse(path, line, "unknown default " + w);
            }
            continue;
        }
        if (key == "case") {
            Case c;
            c.name = rest;
            c.line = line;
            c.also_y2 = defaults.also_y2;
            c.text_output = defaults.text_output;
            c.program = defaults.program;
            cases.push_back(c);
            continue;
        }
        if (cases.empty()) fail_parse(path, line, "directive before the first case");
        last_content = apply_directive(cases.back(), key, rest, cfg, path, line);
    }
    return cases;
}

std::string substitute(std::string text, const Config& cfg, const std::string& dir) {
    const std::pair<std::string, std::string> marks[] = {
        {"@DIR", dir}, {"@BUILD", cfg.build_dir}, {"@CASES", cfg.cases_dir}};
    for (const auto& [mark, value] : marks) {
        for (size_t pos = 0; (pos = text.find(mark, pos)) != std::string::npos; pos += value.size())
            text.replace(pos, mark.size(), value);
    }
    // Longer names first: @PROG_sort must not eat the start of @PROG_sort_faulty.
    std::vector<std::pair<std::string, std::string>> programs(cfg.programs.begin(), cfg.programs.end());
    std::sort(programs.begin(), programs.end(),
              [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, path] : programs) {
        std::string mark = "@PROG_" + name;
        std::string command;  // through the emulator, when there is one
        for (const auto& w : cfg.emulator) command += w + " ";
        command += path;
        for (size_t pos = 0; (pos = text.find(mark, pos)) != std::string::npos; pos += command.size())
            text.replace(pos, mark.size(), command);
    }
    return text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The environment a case starts from: the runner's own, without the variables that steer
// the programs under test, and TMPDIR pointing into the case's own folder.
std::vector<std::string> base_environment(const std::string& dir) {
    static const char* const steering[] = {"LANG", "LC_", "NLSPATH", "TMPDIR", "ROOTDIR",
                                           "DUALCASE", "ZEQARGS", "POSIXLY_CORRECT"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const char* name : steering) drop = drop || entry.rfind(name, 0) == 0;
        if (!drop) env.push_back(entry);
    }
    env.push_back("TMPDIR=" + dir + "/tmp");
    return env;
}

void apply_env(std::vector<std::string>& env, const std::string& directive) {
    bool unset = directive.rfind("-", 0) == 0;
    std::string name = unset ? directive.substr(1) : directive.substr(0, directive.find('='));
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; });
    if (!unset) env.push_back(directive);
}

struct Outcome {
    std::string out, err;
    int status = -1;
    int signal = 0;
    bool timed_out = false;
};

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& dir, const std::string& stdin_path, const fs::path& scratch, int timeout) {
    fs::path out_path = scratch / "stdout", err_path = scratch / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int in = open(stdin_path.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        close(in), close(out), close(err);
        signal(SIGPIPE, SIG_DFL);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr), envp.push_back(nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    Outcome o;
    int wstatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            o.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) o.signal = WTERMSIG(wstatus);
    o.out = read_file(out_path);
    o.err = read_file(err_path);
    return o;
}

int shell(const std::string& command, const std::string& dir, const std::vector<std::string>& env,
          const fs::path& scratch, std::string& output) {
    Outcome o = run({"/bin/sh", "-c", command}, env, dir, "/dev/null", scratch, 60);
    output = o.out + o.err;
    return o.timed_out || o.signal ? -1 : o.status;
}

std::string show(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

void expect_text(std::vector<std::string>& problems, const char* what, const std::string& want,
                 const std::string& got) {
    if (want != got)
        problems.push_back(std::string(what) + " differs\n--- want:\n" + show(want) + "\n--- got:\n" + show(got));
}

void expect_end(std::vector<std::string>& problems, const Case& c, const Outcome& o) {
    if (o.timed_out) problems.push_back("timed out");
    if (c.signal) {
        if (o.signal != c.signal)
            problems.push_back("want signal " + std::to_string(c.signal) + ", got status " +
                               std::to_string(o.status) + " signal " + std::to_string(o.signal));
    } else if (o.signal || o.status != c.status) {
        problems.push_back("want status " + std::to_string(c.status) + ", got status " +
                           std::to_string(o.status) + " signal " + std::to_string(o.signal));
    }
}

// The emulator (wine) keeps a folder of its own in TMPDIR; it is not the program's.
void remove_emulator_folders(const std::string& tmp) {
    for (const auto& e : fs::directory_iterator(tmp)) {
        if (e.is_directory() && e.path().filename().string().rfind("wine-", 0) == 0) fs::remove_all(e.path());
    }
}

// A Windows program deletes its open temporary files by marking them; the file goes when its
// last handle closes, at the latest when the process ends. Under wine that closing happens in
// the wine server just after the process is seen to end: marked files may still be there for
// a moment, so the emulator's files are given up to five seconds to go.
void settle_emulated_deletes(const std::string& tmp) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        remove_emulator_folders(tmp);
        if (fs::is_empty(tmp) || std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Text written by a program as its platform writes text files: CR LF line ends on Windows.
std::string as_text_output(const std::string& text, const Config& cfg) {
    if (cfg.platform != "windows") return text;
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The words that start a program: the emulator's, then the program's path.
std::vector<std::string> program_command(const Config& cfg, const std::string& path) {
    std::vector<std::string> argv = cfg.emulator;
    argv.push_back(path);
    return argv;
}

bool runs_on(const Case& c, const std::string& platform) {
    return c.only_on.empty() || std::find(c.only_on.begin(), c.only_on.end(), platform) != c.only_on.end();
}

// A sort command line taken apart: the options that set the order (kept for the order check
// and the -y2 rerun), the mode options, the -o file and the operands.
struct SortCall {
    std::vector<std::string> order_options;  // keys, -t, flags, -u, -z
    std::vector<std::string> operands;
    std::optional<std::string> output;       // -o
    std::optional<std::string> maxrec;       // -z
    bool check = false, merge = false, unique = false;
};

// A long option as its short form ("--key=2,2n" as "-k2,2n", "--reverse" as "-r"), or the
// argument unchanged when it names none or several.
std::string short_form(const std::string& arg) {
    static const std::vector<std::pair<std::string, char>> names = {
        {"check", 'c'}, {"dictionary-order", 'd'}, {"field-separator", 't'}, {"ignore-case", 'f'},
        {"ignore-leading-blanks", 'b'}, {"ignore-nonprinting", 'i'}, {"key", 'k'}, {"merge", 'm'},
        {"month-sort", 'M'}, {"numeric-sort", 'n'}, {"output", 'o'}, {"reverse", 'r'},
        {"temporary-directory", 'T'}, {"unique", 'u'}};
    size_t equals = arg.find('=');
    std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    char letter = 0;
    int matches = 0;
    for (const auto& [full, short_letter] : names) {
        if (full.compare(0, name.size(), name) != 0) continue;
        letter = short_letter;
        if (full == name) {
            matches = 1;
            break;
        }
        ++matches;
    }
    if (matches != 1) return arg;
    return std::string("-") + letter + (equals == std::string::npos ? "" : arg.substr(equals + 1));
}

SortCall parse_sort_call(const std::vector<std::string>& raw_args) {
    SortCall call;
    std::vector<std::string> args = raw_args;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        if (args[i].size() > 2 && args[i].compare(0, 2, "--") == 0) args[i] = short_form(args[i]);
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a.size() < 2 || (a[0] != '-' && a[0] != '+')) break;
        if (a[0] == '+' || std::isdigit(static_cast<unsigned char>(a[1]))) {  // obsolete key position
            call.order_options.push_back(a);
            continue;
        }
        for (size_t j = 1; j < a.size(); ++j) {
            char letter = a[j];
            if (letter == 'y') break;  // its number is the rest of the cluster
            if (std::string("oktzT").find(letter) != std::string::npos) {
                std::string value = j + 1 < a.size() ? a.substr(j + 1) : i + 1 < args.size() ? args[++i] : "";
                if (letter == 'o') call.output = value;
                else if (letter == 'T') break;  // where the temporary files go
                else call.order_options.insert(call.order_options.end(), {std::string("-") + letter, value});
                if (letter == 'z') call.maxrec = value;
                break;
            }
            if (letter == 'c') call.check = true;
            else if (letter == 'm') call.merge = true;
            else if (letter != 'V') call.order_options.push_back(std::string("-") + letter);
            if (letter == 'u') call.unique = true;
        }
    }
    call.operands.assign(args.begin() + long(i), args.end());
    return call;
}

// A case's folder (@DIR) with its files made and its setup run, under a fresh root that also
// holds the runner's own scratch files; removed when it goes out of scope.
struct CaseFolder {
    fs::path root, scratch;
    std::string dir;
    std::vector<std::string> env;
    std::string stdin_path;
    CaseFolder() = default;
    CaseFolder(const CaseFolder&) = delete;
    ~CaseFolder() {
        if (!root.empty()) fs::remove_all(root);
    }
};

void prepare(CaseFolder& folder, const Case& c, const Config& cfg, std::vector<std::string>& problems) {
    char tmpl[] = "/tmp/cli-case.XXXXXX";
    if (!mkdtemp(tmpl)) {
        problems.push_back("cannot make a case folder");
        return;
    }
    folder.root = tmpl;
    folder.scratch = folder.root / "runner";
    folder.dir = (folder.root / "work").string();
    fs::create_directories(folder.scratch);
    fs::create_directories(folder.dir + "/tmp");

    folder.env = base_environment(folder.dir);
    for (const auto& e : c.env) apply_env(folder.env, substitute(e, cfg, folder.dir));
    for (const auto& [name, content] : c.files) write_file(fs::path(folder.dir) / name, content);

    std::string output;
    for (const auto& cmd : c.setup) {
        if (shell(substitute(cmd, cfg, folder.dir), folder.dir, folder.env, folder.scratch, output) != 0)
            problems.push_back("setup failed: " + cmd + "\n" + output);
    }
    folder.stdin_path = (folder.scratch / "stdin").string();
    if (c.stdin_file) folder.stdin_path = (fs::path(folder.dir) / *c.stdin_file).string();
    else write_file(folder.stdin_path, c.stdin_text.value_or(""));
}

void expect_no_temporary_files(std::vector<std::string>& problems, const Config& cfg, const CaseFolder& folder,
                               const char* run) {
    if (!cfg.emulator.empty()) settle_emulated_deletes(folder.dir + "/tmp");
    if (fs::is_empty(folder.dir + "/tmp")) return;
    std::string left;
    for (const auto& e : fs::directory_iterator(folder.dir + "/tmp")) left += " " + e.path().filename().string();
    problems.push_back(std::string("temporary files left behind") + run + ":" + left);
}

std::vector<std::string> substituted_args(const Case& c, const Config& cfg, const std::string& dir) {
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(substitute(a, cfg, dir));
    return args;
}

// The sorted output, fed to sort -c with the options that set its order, must pass silently.
void check_order(std::vector<std::string>& problems, const Case& c, const SortCall& call,
                 const std::vector<std::string>& sort_command, const CaseFolder& folder, const std::string& sorted) {
    write_file(folder.scratch / "sorted", sorted);
    std::vector<std::string> argv = sort_command;
    argv.push_back("-c");
    argv.insert(argv.end(), call.order_options.begin(), call.order_options.end());
    Outcome r = run(argv, folder.env, folder.dir, (folder.scratch / "sorted").string(), folder.scratch, c.timeout);
    if (r.status != 0 || r.signal || !r.out.empty() || !r.err.empty())
        problems.push_back("order check failed (status " + std::to_string(r.status) + "):\n" + r.err);
}

size_t longest_line(const std::string& text) {
    size_t longest = 0, start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// What sorting every input `copies` times gives: each line of the output that many times, in
// place (equal lines stay together), or the output itself under -u.
std::string repeated_lines(const std::string& sorted, size_t copies, bool unique) {
    if (unique) return sorted;
    std::string out;
    for (size_t start = 0; start < sorted.size();) {
        size_t end = sorted.find('\n', start);
        end = end == std::string::npos ? sorted.size() : end + 1;
        for (size_t k = 0; k < copies; ++k) out.append(sorted, start, end - start);
        start = end;
    }
    return out;
}

// The inputs `copies` times over, as operands. A Windows command line holds at most 32767
// characters: where the names would not fit, one file holds the inputs' lines that often.
std::vector<std::string> repeated_operands(const std::vector<std::string>& inputs, size_t copies,
                                           const Config& cfg, const CaseFolder& folder) {
    std::vector<std::string> operands;
    size_t length = 0;
    for (size_t k = 0; k < copies; ++k) {
        operands.insert(operands.end(), inputs.begin(), inputs.end());
        for (const auto& input : inputs) length += input.size() + 3;  // quotes and a space
    }
    if (cfg.platform != "windows" || length < 32000) return operands;
    std::string once;
    for (const auto& input : inputs) {
        std::string text = read_file(fs::path(folder.dir) / input);
        if (!text.empty() && text.back() != '\n') text += '\n';  // the last line ends with its file
        once += text;
    }
    std::string all;
    for (size_t k = 0; k < copies; ++k) all += once;
    fs::path repeated = folder.scratch / "repeated";
    write_file(repeated, all);
    return {repeated.string()};
}

// The same sort with the smallest work area (-y2) and every input repeated until the data fill
// several work areas, so that it must go through the polyphase merge (its -V trace must say
// so): the output must be the original one with each line repeated as often (-m: enough
// inputs to be copied as runs). A -z as long as the longest input line keeps the work area at
// its 2048 bytes without cutting a line.
void rerun_through_merge(std::vector<std::string>& problems, const Case& c, const Config& cfg,
                         const std::vector<std::string>& sort_command, const std::string& sorted) {
    CaseFolder folder;
    prepare(folder, c, cfg, problems);
    if (!problems.empty()) return;
    SortCall call = parse_sort_call(substituted_args(c, cfg, folder.dir));
    if (call.check) {
        problems.push_back("also-y2 on a -c case");
        return;
    }
    // Standard input is read to its end by the first "-"; a later one finds nothing.
    std::vector<std::string> inputs;
    bool stdin_read = false;
    for (const auto& operand : call.operands.empty() ? std::vector<std::string>{"-"} : call.operands) {
        if (operand != "-") inputs.push_back(operand);
        else if (!std::exchange(stdin_read, true)) inputs.push_back(folder.stdin_path);
    }
    size_t total = 0, longest = 0;
    for (const auto& input : inputs) {
        std::string text = read_file(fs::path(folder.dir) / input);
        total += text.size();
        longest = std::max(longest, longest_line(text));
    }
    size_t maxrec = call.maxrec ? std::strtoul(call.maxrec->c_str(), nullptr, 10) : longest;
    size_t work_area = std::max<size_t>(2048, 5 * (maxrec + 1));
    size_t copies = call.merge ? 6 / inputs.size() + 1 : 7 * work_area / std::max<size_t>(total, 1) + 1;

    std::vector<std::string> argv = sort_command;
    argv.insert(argv.end(), {"-y2", "-V"});
    if (call.merge) argv.push_back("-m");
    argv.insert(argv.end(), call.order_options.begin(), call.order_options.end());
    if (!call.maxrec) argv.push_back("-z" + std::to_string(longest));
    argv.push_back("--");
    for (const auto& operand : repeated_operands(inputs, copies, cfg, folder)) argv.push_back(operand);
    Outcome r = run(argv, folder.env, folder.dir, "/dev/null", folder.scratch, c.timeout);
    std::string what = "stdout with -y2, inputs repeated " + std::to_string(copies) + " times";
    expect_text(problems, what.c_str(),
                repeated_lines(sorted, copies, call.unique), r.out);
    if (r.timed_out || r.signal || r.status != 0)
        problems.push_back("with -y2, inputs repeated: status " + std::to_string(r.status) + " signal " +
                           std::to_string(r.signal));
    if (r.err.find("Begin polyphase merge") == std::string::npos)
        problems.push_back("with -y2, inputs repeated: no polyphase merge in the trace:\n" + r.err);
    expect_no_temporary_files(problems, cfg, folder, " with -y2");
}

std::vector<std::string> run_case(const Case& c, const Config& cfg) {
    std::vector<std::string> problems;
    CaseFolder folder;
    prepare(folder, c, cfg, problems);
    auto program = cfg.programs.find(c.program);
    if (program == cfg.programs.end()) problems.push_back("unknown program " + c.program);
    if (!problems.empty()) return problems;
    const std::string& dir = folder.dir;

    std::vector<std::string> argv = program_command(cfg, program->second);
    for (const auto& a : substituted_args(c, cfg, dir)) argv.push_back(a);
    Outcome o = run(argv, folder.env, dir, folder.stdin_path, folder.scratch, c.timeout);
    if (!cfg.emulator.empty()) remove_emulator_folders(dir + "/tmp");  // before the checks look

    std::string want_out = c.stdout_file ? read_file(fs::path(dir) / *c.stdout_file) : c.stdout_text.value_or("");
    std::string want_err = c.stderr_text;
    if (c.text_output) {
        want_out = as_text_output(want_out, cfg);
        want_err = as_text_output(want_err, cfg);
    }
    if (!c.stdout_any) expect_text(problems, "stdout", want_out, o.out);
    if (!c.stderr_any) expect_text(problems, "stderr", want_err, o.err);
    expect_end(problems, c, o);

    std::string output;
    for (const auto& cmd : c.checks) {
        if (shell(substitute(cmd, cfg, dir), dir, folder.env, folder.scratch, output) != 0)
            problems.push_back("check failed: " + cmd + "\n" + output);
    }
    if (!c.keep_temp) expect_no_temporary_files(problems, cfg, folder, "");

    // A successful sort (or merge) is checked further through its output.
    bool sorted_output = c.program == "sort" && c.status == 0 && c.signal == 0;
    SortCall call = parse_sort_call(substituted_args(c, cfg, dir));
    if (!problems.empty() || !sorted_output || call.check) return problems;
    std::string sorted = call.output ? read_file(fs::path(dir) / *call.output) : o.out;
    if (c.order_check) check_order(problems, c, call, program_command(cfg, program->second), folder, sorted);
    if (c.also_y2) rerun_through_merge(problems, c, cfg, program_command(cfg, program->second), sorted);
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg;
    std::vector<std::string> files;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--program" && i + 1 < argc) {
            std::string spec = argv[++i];
            // Cases run in folders of their own: program paths must not depend on ours.
            cfg.programs[spec.substr(0, spec.find('='))] = fs::absolute(spec.substr(spec.find('=') + 1)).string();
        } else if (a == "--build-dir" && i + 1 < argc) {
            cfg.build_dir = argv[++i];
        } else if (a == "--emulator" && i + 1 < argc) {
            std::istringstream words(argv[++i]);
            for (std::string w; words >> w;) cfg.emulator.push_back(w);
        } else if (a == "--platform" && i + 1 < argc) {
            cfg.platform = argv[++i];
        } else if (a == "--long-bits" && i + 1 < argc) {
            cfg.long_width = std::string("long") + argv[++i];
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::cerr << "usage: cli_runner [--program NAME=PATH]... [--emulator CMD] [--platform NAME]"
                     " [--long-bits N] [--build-dir DIR] [--only CASE] FILE...\n";
        return 2;
    }
    int passed = 0, failed = 0, skipped = 0;
    for (const auto& file : files) {
        cfg.cases_dir = fs::absolute(file).parent_path().string();
        for (const auto& c : parse_cases(file, cfg)) {
            if (!only.empty() && c.name != only) continue;
            if (!runs_on(c, cfg.platform)) {
                ++skipped;
                continue;
            }
            auto problems = run_case(c, cfg);
            if (problems.empty()) {
                ++passed;
                continue;
            }
            ++failed;
            std::cout << "FAIL " << file << ":" << c.line << ": " << c.name << "\n";
            for (const auto& p : problems) std::cout << "  " << p << "\n";
        }
    }
    std::cout << passed << " passed, " << failed << " failed";
    if (skipped) std::cout << ", " << skipped << " for other platforms";
    std::cout << "\n";
    return failed ? 1 : 0;
}
