// catalogs/zeq.msg, the reference that the build checks translations against, must hold
// exactly the numbered default wordings of the code: every msg_get(N, "wording", ...) and
// every "N##wording" literal of sort/ and runtime/ (message 0 excepted, which serves texts
// without a number of their own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gencat.h"

namespace fs = std::filesystem;

namespace {

const fs::path PROJECT = fs::path(TEST_SOURCE_DIR).parent_path();

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A C++ source cut into string literals (adjacent ones joined, escapes resolved) and the
// other tokens; comments and character literals are dropped.
struct Token {
    bool is_string;
    std::string text;
};

char escaped(const std::string& s, size_t& i) {
    char c = s[i++];
    switch (c) {
        case 'n': return '\n';
        case 't': return '\t';
        case 'r': return '\r';
        case '0': return '\0';
        default: return c;  // \" \\ \'
    }
}

std::vector<Token> tokens_of(const std::string& s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i) + 2;
        } else if (c == '"' || c == '\'') {
            std::string text;
            for (++i; s[i] != c; ) text += s[i] == '\\' ? (++i, escaped(s, i)) : s[i++];
            ++i;
            if (c == '\'') continue;
            if (!tokens.empty() && tokens.back().is_string) tokens.back().text += text;
            else tokens.push_back({true, text});
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
            tokens.push_back({false, s.substr(start, i - start)});
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) tokens.push_back({false, std::string(1, c)});
            ++i;
        }
        if (i == std::string::npos) break;
    }
    return tokens;
}

bool is_number(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Number -> wording, for every numbered wording of one source; a number written with two
// wordings is noted in conflicts.
void collect(const fs::path& file, std::map<int, std::string>& wordings, std::vector<std::string>& conflicts) {
    std::vector<Token> t = tokens_of(read_file(file));
    auto note = [&](int number, const std::string& wording) {
        if (number == 0) return;
        auto [at, fresh] = wordings.emplace(number, wording);
        if (!fresh && at->second != wording)
            conflicts.push_back(file.string() + ": message " + std::to_string(number) + " has two wordings");
    };
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].is_string) {
            size_t hashes = t[i].text.find("##");
            if (hashes != std::string::npos && is_number(t[i].text.substr(0, hashes)))
                note(std::stoi(t[i].text.substr(0, hashes)), t[i].text.substr(hashes + 2));
        } else if (t[i].text == "msg_get" && i + 4 < t.size() && t[i + 1].text == "(" &&
                   is_number(t[i + 2].text) && t[i + 3].text == "," && t[i + 4].is_string) {
            note(std::stoi(t[i + 2].text), t[i + 4].text);
        }
    }
}

TEST(ReferenceCatalog, HoldsExactlyTheNumberedDefaultWordingsOfTheCode) {
    std::map<int, std::string> code;
    std::vector<std::string> conflicts;
    for (const char* folder : {"sort", "runtime"})
        for (const auto& entry : fs::recursive_directory_iterator(PROJECT / folder))
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
                collect(entry.path(), code, conflicts);
    EXPECT_EQ(conflicts, std::vector<std::string>{});
    ASSERT_GT(code.size(), 40u);  // the scan found the messages

    gencat::Catalog reference;
    const fs::path source = PROJECT / "catalogs" / "zeq.msg";
    gencat::parse_source(read_file(source), source.string(), reference);
    std::map<int, std::string> listed(reference.sets[1].begin(), reference.sets[1].end());
    EXPECT_EQ(reference.sets.size(), 1u);
    for (const auto& [number, wording] : code)
        EXPECT_EQ(listed.count(number) ? listed[number] : "(missing)", wording) << "message " << number;
    for (const auto& [number, wording] : listed)
        EXPECT_TRUE(code.count(number)) << "message " << number << " is used nowhere: " << wording;
}

}  // namespace
