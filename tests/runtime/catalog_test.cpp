// Catalog reader, path search and msg_get over catalogs that the tests write themselves.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "portable.h"
#include "rt/ctype.h"
#include "rt/diag.h"
#include "rt/error.h"
#include "rt/nl_types.h"
#include "rt/process.h"
#include "rt/stdio.h"
#include "nl_types_impl.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using Sets = std::map<int32_t, std::map<int32_t, std::string>>;

// Appends value as four bytes, low byte first, as every word of the catalog file is laid out; 18
// becomes the bytes 0x12, 0, 0, 0.
void put_word(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>(value >> shift & 0xFF);
}

// The bytes of a catalog file holding sets: magic, texts, tables, set index, trailer.
std::string catalog_bytes(const Sets& sets) {
    // The length 9 takes the NUL after the eight visible characters into the magic, so every text
    // starts at offset 9 or later.
    std::string out("<gencat>", 9);
    // Both maps are ordered, so texts, tables and the set index come out in ascending set and
    // message order; -5 lands before 1 within a set.
    std::map<int32_t, std::map<int32_t, uint32_t>> text_offsets;
    for (const auto& [set, messages] : sets)
        for (const auto& [number, text] : messages) {
            // Each text's offset is where it begins in the file, recorded before the text and its
            // NUL are appended.
            text_offsets[set][number] = static_cast<uint32_t>(out.size());
            out += text;
            out += '\0';
        }
    std::map<int32_t, uint32_t> table_offsets;
    for (const auto& [set, offsets] : text_offsets) {
        // No counts are written: a table's extent shows only from where the next table or the set
        // index begins.
        table_offsets[set] = static_cast<uint32_t>(out.size());
        for (const auto& [number, offset] : offsets) {
            put_word(out, static_cast<uint32_t>(number));
            put_word(out, offset);
        }
    }
    // The set index follows the last table, one (set, table offset) pair per set; an empty Sets
    // gives an index of no pairs right after the magic.
    uint32_t index_offset = static_cast<uint32_t>(out.size());
    for (const auto& [set, offset] : table_offsets) {
        put_word(out, static_cast<uint32_t>(set));
        put_word(out, offset);
    }
    put_word(out, 0xDEADBEEF);  // trailer word 1 means nothing to the reader
    // The final word points back at the set index, which is how a reader finds it from the end of
    // the file.
    put_word(out, index_offset);
    return out;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any catopen.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A descriptor counts as open when the runtime's fcntl query on it does not fail.
bool is_open(int fd) { return rt::fcntl(fd, rt::FC_GETFD) != -1; }

// Descriptors open before the test (the test runner's own) are passed over.
int lowest_free_from(int fd) {
    while (is_open(fd)) ++fd;
    // The result is the first descriptor at or above fd that nothing holds; open descriptors are
    // skipped one by one.
    return fd;
}

void set_env(const char* name, const std::string& value) { set_variable(name, value); }

// A scratch folder that is also the current directory, and a clean message state.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep folders of concurrent runs and of different
        // tests apart.
        dir_ = fs::temp_directory_path() /
               ("catalog_test." + std::to_string(current_process_id()) + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same name are removed so that each test starts with
        // an empty folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        // Relative catalog paths and empty NLSPATH elements are then resolved inside the scratch
        // folder.
        fs::current_path(dir_);
        // With neither variable set, each test decides itself which template and locale source
        // applies.
        unset_variable("NLSPATH");
        unset_variable("LANG");
        // Every test starts with fr_FR as the message locale; tests that need another set it
        // themselves.
        rt::setlocale(rt::CAT_MESSAGES, "fr_FR");
        rt::msg_set_catalog("zeq");  // closes what a previous test opened
        // The tests expect a catalog's descriptor at the first free one from 10 upward, which
        // catalog_fd_ records here.
        catalog_fd_ = lowest_free_from(10);
    }
    void TearDown() override {
        rt::msg_set_catalog("zeq");
        // The current directory is left before the folder is removed, since a folder in use as
        // current directory may not be removable.
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
    }

    // Writes sets as dir/relative and returns the full path.
    std::string make_catalog(const std::string& relative, const Sets& sets) {
        fs::path path = dir_ / relative;
        write_file(path, catalog_bytes(sets));
        return path.string();
    }

    fs::path dir_;
    fs::path old_cwd_;
    int catalog_fd_ = -1;  // where the next catalog's descriptor lands
};

const char* const DEFAULT = "default";

// ---- the reader ---------------------------------------------------------------------------

TEST_F(CatalogTest, FindsPresentMessagesAndDefaultsForAbsentOnes) {
    // Set 1 holds numbers with gaps and a negative one, sets 2 and 5 one message each, so lookups
    // hit absent sets both below and between present ones.
    std::string path = make_catalog("t.cat", {{1, {{-5, "minus five"}, {1, "one"}, {3, "three"}, {7, "seven"}}},
                                              {2, {{1, "two.one"}}},
                                              {5, {{2, "five.two"}}}});
    rt::nl_catd catalog = rt::catopen(path.c_str(), rt::CAT_FROM_MESSAGES);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    struct Row {
        int set, number;
        std::string expected;
    } rows[] = {
        {1, 1, "one"}, {1, 3, "three"}, {1, 7, "seven"}, {1, -5, "minus five"},
        {1, 2, DEFAULT},          // between two present numbers
        {1, 0, DEFAULT}, {1, 8, DEFAULT},
        {2, 1, "two.one"}, {5, 2, "five.two"},
        {3, 1, DEFAULT},          // absent set
        {3, 1, DEFAULT},          // still absent when asked again: not the cached set 5
        {0, 1, DEFAULT}, {6, 2, DEFAULT},
        {1, 7, "seven"},
    };
    for (const Row& row : rows) {
        // A value that no lookup would set, checked after each call: catgets leaves errnum alone
        // for hits and misses alike.
        rt::errnum = 1234;
        EXPECT_EQ(rt::catgets(catalog, row.set, row.number, DEFAULT), row.expected)
            << "set " << row.set << " message " << row.number;
        EXPECT_EQ(rt::errnum, 1234);
    }
    EXPECT_EQ(rt::catclose(catalog), 0);
}

TEST_F(CatalogTest, LargeSetIsFoundInEveryBlock) {
    // Numbers are the even values 2 to 5000, so each present number has an absent odd neighbour
    // right after it.
    constexpr int COUNT = 2500;  // blocks of 1024, 1024 and a partial 452
    std::map<int32_t, std::string> messages;
    for (int i = 0; i < COUNT; ++i) messages[2 * i + 2] = "m" + std::to_string(2 * i + 2);
    std::string path = make_catalog("big.cat", {{1, {{1, "small"}}}, {2, messages}, {3, {{1, "after"}}}});
    rt::nl_catd catalog = rt::catopen(path.c_str(), rt::CAT_FROM_MESSAGES);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    for (int i = 0; i < COUNT; ++i) {
        int number = 2 * i + 2;
        // Each present number and the odd number after it are checked, so a search that lands one
        // entry off in any part of the set fails.
        ASSERT_EQ(rt::catgets(catalog, 2, number, DEFAULT), "m" + std::to_string(number));
        ASSERT_STREQ(rt::catgets(catalog, 2, number + 1, DEFAULT), DEFAULT) << number + 1;
    }
    // 5002 is one even step past the last stored number and must miss.
    EXPECT_STREQ(rt::catgets(catalog, 2, 2 * COUNT + 2, DEFAULT), DEFAULT);
    EXPECT_STREQ(rt::catgets(catalog, 3, 1, DEFAULT), "after");
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), "small");
    rt::catclose(catalog);
}

TEST_F(CatalogTest, LongTextIsCutWithinTheBuffer) {
    // 2048 characters is the longest text that comes back whole; the 3000-character text must come
    // back cut to that length.
    std::string exact(2048, 'e');
    std::string path = make_catalog("long.cat", {{1, {{1, std::string(3000, 'x')}, {2, exact}, {3, ""}}}});
    rt::nl_catd catalog = rt::catopen(path.c_str(), rt::CAT_FROM_MESSAGES);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_EQ(rt::catgets(catalog, 1, 1, DEFAULT), std::string(2048, 'x'));
    EXPECT_EQ(rt::catgets(catalog, 1, 2, DEFAULT), exact);
    // An empty text is a present message and comes back as the empty string, not as the default.
    EXPECT_STREQ(rt::catgets(catalog, 1, 3, DEFAULT), "");
    rt::catclose(catalog);
}

TEST_F(CatalogTest, FilesThatAreNoCatalogsFailToOpen) {
    std::string good = catalog_bytes({{1, {{1, "one"}}}});
    std::string bad_magic = good;
    // Byte 8 is the magic's NUL; replacing it keeps the length but breaks the match.
    bad_magic[8] = 'x';  // the NUL belongs to the magic
    std::string index_past_trailer = good;
    // good is 37 bytes with its set index at 21; setting the index word's low byte to 0x7F makes
    // it 127, past the file's end.
    index_past_trailer[good.size() - 4] = 0x7F;
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"wrong magic", "<gencaT>" + good.substr(8)},
        {"magic without its NUL", bad_magic},
        {"shorter than the magic", "<gen"},
        {"magic alone", std::string("<gencat>", 9)},
        {"set index after the trailer", index_past_trailer},
        {"empty", ""},
    };
    for (const Row& row : rows) {
        write_file(dir_ / "bad.cat", row.bytes);
        rt::errnum = 0;
        // errnum is cleared first so that the check after the missing-file case sees only what
        // that open left.
        EXPECT_EQ(rt::catopen((dir_ / "bad.cat").string().c_str(), 1), rt::CATD_FAILED) << row.name;
    }
    EXPECT_EQ(rt::catopen((dir_ / "none.cat").string().c_str(), 1), rt::CATD_FAILED);
    // The error number set by the failed open of the missing file must survive catopen's failure.
    EXPECT_EQ(rt::errnum, 2) << "the open's error stays";
    EXPECT_EQ(rt::catopen(dir_.string().c_str(), 1), rt::CATD_FAILED) << "a directory";
}

TEST_F(CatalogTest, DamagedTablesGiveDefaults) {
    // Texts "one" at 9 and "four" at 13, tables at 18 and 26, set index at 34.
    std::string bytes = catalog_bytes({{1, {{1, "one"}}}, {2, {{4, "four"}}}});
    // Byte 31 is the second byte of message 4's offset word at 30, so that offset becomes 13 +
    // 0x7000, far beyond the file.
    bytes[26 + 5] = 0x70;  // message 4's text offset past the end of the file
    // Byte 48 is the third byte of set 2's table offset word at 46, moving it to 26 + 0x700000;
    // set 1's table, ending where set 2's begins, now also runs past the end and both lookups give
    // the default.
    bytes[34 + 8 + 6] = 0x70;  // set 2's table too: set 1's table now runs past the end
    write_file(dir_ / "damaged.cat", bytes);
    rt::nl_catd catalog = rt::catopen((dir_ / "damaged.cat").string().c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), DEFAULT);
    EXPECT_STREQ(rt::catgets(catalog, 2, 4, DEFAULT), DEFAULT);
    rt::catclose(catalog);

    // Only the text offset is damaged this time, so set 1 still reads and only message 4 falls
    // back.
    bytes = catalog_bytes({{1, {{1, "one"}}}, {2, {{4, "four"}}}});
    bytes[26 + 5] = 0x70;
    write_file(dir_ / "damaged.cat", bytes);
    catalog = rt::catopen((dir_ / "damaged.cat").string().c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), "one");
    EXPECT_STREQ(rt::catgets(catalog, 2, 4, DEFAULT), DEFAULT) << "text past the end";
    rt::catclose(catalog);
}

TEST_F(CatalogTest, EmptyCatalogOpensAndHoldsNothing) {
    // A catalog of no sets is still a valid file: magic, an empty index and the trailer.
    std::string path = make_catalog("empty.cat", {});
    rt::nl_catd catalog = rt::catopen(path.c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), DEFAULT);
    rt::catclose(catalog);
}

#ifndef _WIN32
// Host descriptors that hold path, each with whether it is closed on exec (POSIX only).
std::vector<bool> host_descriptors_on(const fs::path& path) {
    // Each entry of /proc/self/fd is a link to what that descriptor holds; the entry's name is the
    // descriptor number.
    std::vector<bool> close_on_exec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // With the error_code form, an entry that cannot be read yields an empty path instead of
        // throwing.
        std::error_code error;
        if (fs::read_symlink(entry.path(), error) == path)
            close_on_exec.push_back(::fcntl(std::stoi(entry.path().filename()), F_GETFD) & FD_CLOEXEC);
    }
    return close_on_exec;
}
#endif

TEST_F(CatalogTest, DescriptorIsAboveTheLowOnesAndClosedOnExec) {
    std::string path = make_catalog("t.cat", {{1, {{1, "one"}}}});
    // Checks that some descriptor below 10 is free, so the open could have taken it and must have
    // moved the catalog above.
    int low = lowest_free_from(0);
    ASSERT_LT(low, 10);
    rt::nl_catd catalog = rt::catopen(path.c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    // Whatever low descriptor the open used on the way must be closed again once the catalog sits
    // at catalog_fd_.
    EXPECT_FALSE(is_open(low)) << "the low descriptor was given back";
    EXPECT_TRUE(is_open(catalog_fd_));
#ifndef _WIN32
    // Exactly one host handle on the file, marked close-on-exec, so a child process does not
    // inherit the catalog.
    EXPECT_EQ(host_descriptors_on(path), std::vector<bool>{true}) << "one handle, not inherited";
#endif
    EXPECT_EQ(rt::catclose(catalog), 0);
    EXPECT_FALSE(is_open(catalog_fd_));
#ifndef _WIN32
    EXPECT_TRUE(host_descriptors_on(path).empty());
#endif
}

TEST_F(CatalogTest, CatalogOpenedAfterACloseIsReadAfresh) {
    // Long names and a second catalog with more messages show whether anything of the first
    // catalog's state survives the close.
    std::string first = make_catalog("first-catalog-with-a-long-name.cat", {{1, {{1, "a1"}}}});
    std::string second = make_catalog("second-catalog-with-a-long-name.cat", {{1, {{1, "b1"}, {2, "b2"}}}});
    rt::nl_catd catalog = rt::catopen(first.c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), "a1");
    rt::catclose(catalog);
    catalog = rt::catopen(second.c_str(), 1);  // may well reuse the handle's memory
    ASSERT_NE(catalog, rt::CATD_FAILED);
    // Message 2 exists only in the second catalog, so the default here would mean the first file
    // was still read.
    EXPECT_STREQ(rt::catgets(catalog, 1, 2, DEFAULT), "b2");
    rt::catclose(catalog);
}

TEST_F(CatalogTest, NullAndFailedHandlesAreHarmless) {
    // Both a null handle and CATD_FAILED must give the default from catgets and -1 from catclose.
    for (rt::nl_catd catalog : {static_cast<rt::nl_catd>(nullptr), rt::CATD_FAILED}) {
        EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), DEFAULT);
        EXPECT_EQ(rt::catclose(catalog), -1);
    }
}

// ---- the path search ----------------------------------------------------------------------

TEST_F(CatalogTest, TemplateExpandsLocaleParts) {
    // Each row writes an empty file at the expected name; the search only needs the file to exist.
    struct Row {
        const char* locale;
        const char* element;  // after dir/
        const char* expected;
    } rows[] = {
        {"de_DE.ISO8859-1@euro", "%l[%t][%c][%m]", "de[DE][ISO8859-1][euro]"},
        {"de_DE.ISO8859-1@euro", "%L-%N.cat", "de_DE.ISO8859-1@euro-zeq.cat"},
        {"fr_FR@euro", "%l[%t][%c][%m]", "fr[FR][][euro]"},
        {"en.UTF-8", "%l[%t][%c][%m]", "en[][UTF-8][]"},
        {"sv@hack", "%l[%t][%c][%m]", "sv[][][hack]"},
        {"C", "%l[%t][%c][%m]", "C[][][]"},
        {"pt_BR", "%l[%t][%c][%m]", "pt[BR][][]"},
        {"C", "%%N[%x]%", "%N[%x]%"},  // %% is one %, other pairs stay, a lone % stays
    };
    for (const Row& row : rows) {
        rt::setlocale(rt::CAT_MESSAGES, row.locale);
        write_file(dir_ / row.expected, "");
        // The first element names a missing file, so the match must come from expanding the
        // second.
        set_env("NLSPATH", (dir_ / "nothing;").string() + (dir_ / row.element).string());
        // The returned path is allocated and is released with rt::free after the comparison.
        char* path = rt::cat_find_path("zeq", rt::CAT_FROM_MESSAGES);
        ASSERT_NE(path, nullptr) << row.locale << " " << row.element;
        EXPECT_EQ(std::string(path), (dir_ / row.expected).string());
        rt::free(path);
    }
}

TEST_F(CatalogTest, NameWithDirectoryPartIsUsedAsItIs) {
    set_env("NLSPATH", (dir_ / "%N").string());
    // Names holding a slash, a backslash or a colon are returned without looking at NLSPATH or the
    // file system.
    for (const char* name : {"a/b.cat", "a\\b.cat", "c:b.cat", "/no/such/file"}) {
        char* path = rt::cat_find_path(name, 1);
        ASSERT_NE(path, nullptr) << name;
        EXPECT_STREQ(path, name) << "no expansion, no check";
        rt::free(path);
    }
    std::string full = make_catalog("sub/my.cat", {{1, {{1, "mine"}}}});
    rt::nl_catd catalog = rt::catopen(full.c_str(), 1);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), "mine");
    rt::catclose(catalog);
}

TEST_F(CatalogTest, EmptyElementsAndDriveLetterTemplateFindTheCurrentDirectory) {
    // Two files, one with and one without the .cat suffix, tell apart which element produced the
    // match.
    make_catalog("zeq.cat", {{1, {{1, "here"}}}});
    make_catalog("zeq", {{1, {{1, "bare"}}}});
    struct Row {
        const char* nlspath;
        const char* expected;
    } rows[] = {
        {"C:\\nls\\%L\\%N.cat;%N.cat", "zeq.cat"},
        {"/no/such/%N;;/zeq.cat", "zeq"},  // the empty element comes first
        {"", "zeq"},
        {"%t", "zeq"},                     // expands to nothing: no territory in "fr"
    };
    // fr has no territory, so %t expands to nothing in the last row.
    rt::setlocale(rt::CAT_MESSAGES, "fr");
    for (const Row& row : rows) {
        set_env("NLSPATH", row.nlspath);
        char* path = rt::cat_find_path("zeq", 1);
        ASSERT_NE(path, nullptr) << row.nlspath;
        EXPECT_STREQ(path, row.expected) << row.nlspath;
        rt::free(path);
    }
    // When no element names an existing file the search gives null.
    set_env("NLSPATH", "/no/such/%N.cat;/no/such/either");
    EXPECT_EQ(rt::cat_find_path("zeq", 1), nullptr);
}

TEST_F(CatalogTest, ElementOf260CharactersEndsTheWholeSearch) {
    make_catalog("zeq.cat", {{1, {{1, "here"}}}});
    // base ends in the separator, so base plus padding gives an element of exactly the chosen
    // length as long as base is shorter than 259 characters.
    std::string base = (dir_ / "").string();
    std::string longest = base + std::string(259 - base.size(), 'a');  // 259: still a path
    set_env("NLSPATH", longest + ";%N.cat");
    char* path = rt::cat_find_path("zeq", 1);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "zeq.cat");
    rt::free(path);
    // 260 characters: the whole search stops here and the following element, which would match, is
    // never tried.
    set_env("NLSPATH", longest + "a;%N.cat");
    EXPECT_EQ(rt::cat_find_path("zeq", 1), nullptr);
    // 254 characters plus %N%N is 258 before expansion but 254 + 3 + 3 = 260 after, which also
    // ends the search.
    set_env("NLSPATH", base + std::string(254 - base.size(), 'a') + "%N%N;%N.cat");
    EXPECT_EQ(rt::cat_find_path("zeq", 1), nullptr) << "too long after expansion";
}

TEST_F(CatalogTest, LocaleComesFromLangWithFlagZero) {
    std::string path = make_catalog("de_AT/zeq.cat", {{1, {{1, "servus"}}}});
    set_env("NLSPATH", (dir_ / "%L/%N.cat").string());
    // With flag CAT_FROM_LANG the locale comes from LANG, which SetUp removed, so there is no
    // locale to expand %L with.
    EXPECT_EQ(rt::catopen("zeq", rt::CAT_FROM_LANG), rt::CATD_FAILED) << "LANG unset";
    set_env("LANG", "de_AT");
    rt::nl_catd catalog = rt::catopen("zeq", rt::CAT_FROM_LANG);
    ASSERT_NE(catalog, rt::CATD_FAILED);
    EXPECT_STREQ(rt::catgets(catalog, 1, 1, DEFAULT), "servus");
    rt::catclose(catalog);
    // The same name under the message locale fr_FR finds no fr_FR folder and fails.
    EXPECT_EQ(rt::catopen("zeq", rt::CAT_FROM_MESSAGES), rt::CATD_FAILED) << "the message locale is fr_FR";
}

TEST_F(CatalogTest, DefaultTemplateLooksUnderRootdir) {
    make_catalog("etc/nls/locale/fr_FR/zeq.cat", {{1, {{1, "racine"}}}});
    // NLSPATH is unset, so msg_get's default template applies, rooted at ROOTDIR; the catalog name
    // is the one set in SetUp.
    set_env("ROOTDIR", dir_.string());
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "I"), "racine");
    unset_variable("ROOTDIR");
}

TEST_F(CatalogTest, LocaleNamesThatLeaveTheFolderFindNoCatalog) {
    // Every file a rejected locale could reach exists, so a true result would come only from an
    // accepted path.
    for (const char* name : {"zeq.cat", "sub/zeq.cat", "sub/fr/zeq.cat", "sub/fr..x/zeq.cat"}) write_file(dir_ / name, "");
    struct Row {
        const char* element;  // after dir/
        const char* locale;
        bool found;
    } rows[] = {
        {"sub/%L/zeq.cat", "fr", true},
        {"sub/%L/zeq.cat", "..", false},
        {"sub/%L/zeq.cat", "sub/..", false},
        {"sub/%L/zeq.cat", ".", false},
        {"sub/%L.cat", "../zeq", false},
        {"%L.cat", "sub/zeq", false},
        {"sub/%m/zeq.cat", "fr@..", false},
        {"sub/%c/zeq.cat", "fr...", false},  // the code set after the first '.' is ".."
        {"sub/%L/zeq.cat", "fr..x", true},   // a name with dots in it is still one name
        {"sub/%L/zeq.cat;sub/zeq.cat", "..", true},  // as for a locale without a catalog
    };
    for (const Row& row : rows) {
        rt::setlocale(rt::CAT_MESSAGES, row.locale);
        std::string nlspath = row.element;
        // Puts the folder in front of the first element and after each ';'; the "at +=" steps past
        // the separator just found, and stays npos at the end. "a;b" becomes "D/a;D/b".
        for (size_t at = 0; at != std::string::npos; at = nlspath.find(';', at), at += at != std::string::npos)
            nlspath.insert(at, (dir_ / "").string());
        set_env("NLSPATH", nlspath);
        char* path = rt::cat_find_path("zeq", rt::CAT_FROM_MESSAGES);
        EXPECT_EQ(path != nullptr, row.found) << row.element << " " << row.locale;
        rt::free(path);
    }
}

TEST_F(CatalogTest, OnlyRegularFilesOfAtMost1MiBAreRead) {
    const std::string small = catalog_bytes({{1, {{1, "x"}}}});
    // small holds a one-byte text, so a text of (1 << 20) - overhead bytes gives a file of exactly
    // 1 MiB.
    const size_t overhead = small.size() - 1;  // all but the text
    struct Row {
        const char* name;
        std::string bytes;
        bool opens;
    } rows[] = {
        {"1 MiB", catalog_bytes({{1, {{1, std::string((1 << 20) - overhead, 'x')}}}}), true},
        {"1 MiB and a byte", catalog_bytes({{1, {{1, std::string((1 << 20) - overhead + 1, 'x')}}}}), false},
    };
    for (const Row& row : rows) {
        write_file(dir_ / "big.cat", row.bytes);
        rt::nl_catd catalog = rt::catopen((dir_ / "big.cat").string().c_str(), 1);
        EXPECT_EQ(catalog != rt::CATD_FAILED, row.opens) << row.name;
        // catclose on CATD_FAILED is harmless, so the row that must not open needs no separate
        // branch.
        rt::catclose(catalog);
    }
    // The null device opens but is no regular file, so no catalog handle comes back.
    EXPECT_EQ(rt::catopen(NULL_DEVICE, 1), rt::CATD_FAILED);
#ifndef _WIN32
    // Opening a FIFO for reading would wait for a writer.
    ASSERT_EQ(mkfifo((dir_ / "fifo.cat").string().c_str(), 0600), 0);
    EXPECT_EQ(rt::catopen((dir_ / "fifo.cat").string().c_str(), 1), rt::CATD_FAILED);
#endif
}

// ---- msg_get ------------------------------------------------------------------------------

TEST_F(CatalogTest, WordingWithOtherConversionsGivesTheDefault) {
    struct Row {
        const char* text;  // message n + 1 of the catalog
        const char* default_wording;
        bool used;
    } rows[] = {
        {"fichier \"%s\"", "file \"%s\"", true},
        {"option %s", "option %c", false},
        {"%s %lx.%lx", "%s", false},
        {"ECRIT%n", "write %s", false},
        {"%s %999999999d", "%s", false},
        {"!%s", "!%s", true},
    };
    std::map<int32_t, std::string> messages;
    // Row i is message i + 1 of set 1, the set and number msg_get reads.
    for (size_t i = 0; i < std::size(rows); ++i) messages[int32_t(i + 1)] = rows[i].text;
    make_catalog("zeq.cat", {{1, messages}});
    set_env("NLSPATH", (dir_ / "%N.cat").string());
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_STREQ(rt::msg_get(int(i + 1), rows[i].default_wording, "E"),
                     rows[i].used ? rows[i].text : rows[i].default_wording);
}

TEST_F(CatalogTest, MissingCatalogIsSearchedOncePerLocaleName) {
    set_env("NLSPATH", (dir_ / "%L/%N.cat").string());
    rt::errnum = -7;
    // The first lookup for fr_FR finds nothing and records the failure under that locale name;
    // errnum is untouched.
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "E"), DEFAULT);
    EXPECT_EQ(rt::errnum, -7);
    make_catalog("fr_FR/zeq.cat", {{1, {{1, "un"}}}});
    // The catalog now exists, but the same locale name is not searched again.
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "E"), DEFAULT) << "not searched again";
    rt::setlocale(rt::CAT_MESSAGES, "de_DE");
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "E"), DEFAULT);
    rt::setlocale(rt::CAT_MESSAGES, "fr_FR");
    // Going through de_DE and back makes fr_FR a new name for the search, which now finds the
    // catalog.
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "E"), "un") << "a locale tried before is tried again";
    EXPECT_EQ(rt::errnum, -7);
}

TEST_F(CatalogTest, LocaleChangeSwitchesCatalogs) {
    // %l takes only the language, so fr_BE shares fr's catalog and de_CH shares de's.
    set_env("NLSPATH", (dir_ / "%l/%N.cat").string());
    make_catalog("fr/zeq.cat", {{1, {{1, "un"}}}});
    make_catalog("de/zeq.cat", {{1, {{1, "eins"}, {2, "zwei"}}}, {2, {{1, "zwei.eins"}}}});
    // catalog_fd_ + 1 must stay unused: each switch closes the previous catalog before the next
    // takes catalog_fd_.
    ASSERT_FALSE(is_open(catalog_fd_ + 1));
    struct Row {
        const char* locale;
        int number;
        const char* expected;
    } rows[] = {
        {"fr_FR", 1, "un"}, {"fr_FR", 2, DEFAULT},
        {"de_DE", 1, "eins"}, {"de_DE", 2, "zwei"},  // the table cached for fr must not stay
        {"fr_BE", 1, "un"}, {"xx", 1, DEFAULT}, {"de_CH", 2, "zwei"},
    };
    for (const Row& row : rows) {
        rt::setlocale(rt::CAT_MESSAGES, row.locale);
        EXPECT_STREQ(rt::msg_get(row.number, DEFAULT, "I"), row.expected) << row.locale;
    }
    EXPECT_TRUE(is_open(catalog_fd_));
    EXPECT_FALSE(is_open(catalog_fd_ + 1)) << "old catalogs are closed";
}

TEST_F(CatalogTest, SetCatalogNamesTheNextCatalog) {
    set_env("NLSPATH", (dir_ / "%N.cat").string());
    make_catalog("zeq.cat", {{1, {{1, "zeq"}}}});
    make_catalog("other.cat", {{1, {{1, "other"}}}});
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "I"), "zeq");
    // Naming another catalog replaces the open one; the next lookup reads other.cat.
    rt::msg_set_catalog("other");
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "I"), "other");
    rt::msg_close_catalog();
    EXPECT_FALSE(is_open(catalog_fd_));
    // After the close, msg_get keeps to the default for the current locale rather than opening the
    // catalog again.
    EXPECT_STREQ(rt::msg_get(1, DEFAULT, "I"), DEFAULT) << "closed for this locale";
}

TEST_F(CatalogTest, CatalogIsClosedAtExit) {
    set_env("NLSPATH", (dir_ / "%N.cat").string());
    make_catalog("zeq.cat", {{1, {{1, "zeq"}}}});
    std::string fd = std::to_string(catalog_fd_);
    // The helper program gets the descriptor number where its catalog is expected and must exit
    // with 0 and report "closed" on its error output.
    ProgramEnd end = run_program(std::string(TEST_PROG_DIR) + "/catalog_at_exit", {{fd}, {}, "", ""});
    EXPECT_TRUE(end.exited_with(0));
    EXPECT_EQ(end.errors, "closed");
}

}  // namespace
