// The program's catalog look-up against real MO files made by GNU msgfmt, checked against
// CPython's gettext.find(..., all=True) for the same folder, languages and environment; the MO
// reader on damaged files; and the translation with its fallbacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "app/i18n.hpp"
#include "platform/atomic_file.hpp"
#include "text/json.hpp"
#include "support/host_bridge.hpp"
#include "support/posix.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

// Collects only standard output, so callers add 2>&1 when they want the error text in the failure
// message too. A failing command marks the test as failed, but what it printed is still returned.
std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The pipe has been read to its end by now, so the command cannot be stuck on a full pipe
    // while pclose waits for it. The status is nonzero for a failing exit code and for a signal.
    const int status = pclose(p);
    if (status != 0) ADD_FAILURE() << "command failed: " << command << "\n" << out;
    return out;
}

// Nothing is special to the shell inside single quotes except the quote itself. Each one is
// written as close, escaped quote, reopen, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The shell only looks the program up and does not run it. The name goes in unquoted, so it must
// be a plain word.
bool have(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string and not a
        // literal.
        std::string tmpl = (fs::temp_directory_path() / "lingwell-catalog-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        // The error_code form keeps remove_all from throwing on a file system error, which inside
        // a destructor would end the program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Compiles a PO catalog whose entries are (msgid, msgstr) into `mo` with msgfmt.
void make_mo(const fs::path& mo, const std::vector<std::pair<std::string, std::string>>& entries,
             const std::string& charset = "UTF-8", const std::string& extra_args = "") {
    fs::create_directories(mo.parent_path());
    // The source sits next to its result and is deleted at the end, so only the MO file stays in
    // the folders being searched.
    const fs::path po = mo.parent_path() / "source.po";
    std::string text = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=" + charset + "\\n\"\n\n";
    // JSON and PO share the escapes needed here, such as \n, \t and \", so the JSON quoting also
    // yields valid PO strings.
    for (const auto& [id, str] : entries) text += "msgid " + json::quote(id) + "\nmsgstr " + json::quote(str) + "\n\n";
    if (charset == "ISO-8859-1") {
        // msgfmt reads the file in its declared charset.
        std::string latin;
        // Handles the letters U+00C0 to U+00FF, which UTF-8 writes as 0xC3 and one more byte. For
        // "ö", C3 B6, the low six bits 0x36 joined with 0xC0 give 0xF6. The second byte is skipped
        // by ++i; all other bytes are copied as they are.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == 0xC3 && i + 1 < text.size()) {
                latin += static_cast<char>(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
            } else {
                latin += static_cast<char>(c);
            }
        }
        text = latin;
    }
    // The temporary stream is closed at the end of this statement, so msgfmt finds the complete
    // file.
    std::ofstream(po, std::ios::binary) << text;
    // The extra arguments are left unquoted so that they can hold options, while both paths are
    // quoted because some test folders have spaces in their names.
    run("msgfmt " + extra_args + " -o " + shell_quote(mo.string()) + " " + shell_quote(po.string()) + " 2>&1");
    fs::remove(po);
}

// This is gettext's folder layout. The file name must match the "messages" domain that the tests
// pass to the look-up.
fs::path mo_in(const fs::path& root, const std::string& variant) {
    return root / variant / "LC_MESSAGES" / "messages.mo";
}

// Every test gets its own folder of catalogs and may overwrite them freely. Each catalog
// translates "Hello" to a text with its own folder name, so the translation tells which catalog
// answered.
class CatalogLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!have("msgfmt")) GTEST_SKIP() << "GNU msgfmt is not installed";
        for (const char* v : {"de_DE", "de", "de_DE.ISO8859-1", "pt", "fr", "fr_FR@euro", "en_GB", "sr_RS@latin",
                              "sr", "ja_JP.eucJP", "es_ES"})
            make_mo(mo_in(dir_.path(), v), {{"Hello", std::string("Hello from ") + v}});
    }
    TempDir dir_;
};

// The alias table covers bare languages (with or without codeset and modifier); names that
// already carry a territory are used as given, so the cases stay within that rule.
TEST_F(CatalogLookup, MatchesPythonGettextFind) {
    if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        std::optional<std::vector<std::string>> languages;
        Env env;
    };
    // No results are written down here, since CPython supplies them. In "xx:C:de" the search ends
    // at "C", so de is never reached. An empty LANGUAGE is passed over in favour of LC_ALL, and
    // LINGWELL_LANG means nothing to gettext, so it must not change the look-up either.
    const std::vector<Case> cases = {
        {std::vector<std::string>{"de"}, {}},
        {std::vector<std::string>{"DE"}, {}},
        {std::vector<std::string>{"pt_BR"}, {}},
        {std::vector<std::string>{"fr"}, {}},
        {std::vector<std::string>{"sr"}, {}},
        {std::vector<std::string>{"sr@latin"}, {}},
        {std::vector<std::string>{"ja"}, {}},
        {std::vector<std::string>{"en_GB"}, {}},
        {std::vector<std::string>{"en"}, {}},
        {std::vector<std::string>{"xx"}, {}},
        {std::vector<std::string>{"C"}, {}},
        {std::vector<std::string>{"de.UTF-8"}, {}},
        {std::nullopt, {}},
        {std::nullopt, {{"LANGUAGE", "fr:de"}, {"LANG", "es_ES.UTF-8"}}},
        {std::nullopt, {{"LANGUAGE", "xx:C:de"}}},
        {std::nullopt, {{"LANGUAGE", ""}, {"LC_ALL", "de_DE.UTF-8"}}},
        {std::nullopt, {{"LC_MESSAGES", "pt_PT"}, {"LANG", "de"}}},
        {std::nullopt, {{"LANG", "es_ES.UTF-8"}}},
        {std::nullopt, {{"LINGWELL_LANG", "de"}}},
    };
    for (const auto& c : cases) {
        // Without indentation, a JSON list of strings is also a valid Python list, so the label is
        // reused below as the languages argument. This holds only while cases that name languages
        // leave env empty, because the variables are appended to the same string.
        std::string label = c.languages ? json::dump(json::Array(c.languages->begin(), c.languages->end()), {.indent = -1})
                                        : "None";
        for (const auto& [k, v] : c.env) label += " " + k + "=" + v;
        SCOPED_TRACE(label);
        // The shell's own PATH: the one of the machine that runs python3.
        std::string command = "env -i PATH=\"${PATH:-/usr/bin}\"";
        // env -i has dropped everything inherited, so apart from PATH only the variables of this
        // case can influence Python.
        for (const auto& [k, v] : c.env) command += " " + k + "=" + shell_quote(v);
        const std::string py_languages = c.languages ? label : "None";
        command += " python3 -c " +
                   shell_quote("import gettext, json, sys; print(json.dumps(gettext.find('messages', sys.argv[1], " +
                               py_languages + ", all=True)))") +
                   " " + shell_quote(dir_.path().string());
        const json::Value expected = json::parse(run(command));
        const Env env = c.env;
        // Gives the program the same view as the Python process: a variable the case does not list
        // is unset, while an empty one is found with an empty value.
        EnvLookup lookup = [&env](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        json::Array found;
        // CPython names each catalog by the path this machine knows it by.
        for (const auto& p : find_catalogs(dir_.path(), "messages", c.languages, lookup))
            found.emplace_back(lingwell_host_bridge::host_path(p));
        // The lists are compared as text, so the order of the catalogs counts as well as their
        // number.
        EXPECT_EQ(json::dump(found, {.indent = -1}), json::dump(expected, {.indent = -1}));
    }
}

TEST_F(CatalogLookup, PrimaryCatalogThenFallbacks) {
    // de expands to de_DE.ISO8859-1, de_DE, de.ISO8859-1, de: three catalogs exist.
    make_mo(mo_in(dir_.path(), "de_DE"), {{"Hello", "Hallo (DE)"}, {"Only DE", "Nur DE"}});
    // "Only DE" is in two catalogs. de_DE comes before de in the search, so "not this" must never
    // appear.
    make_mo(mo_in(dir_.path(), "de"), {{"Hello", "Hallo"}, {"Only de", "Nur de"}, {"Only DE", "not this"}});
    const Translation t = load_translation(dir_.path(), "messages", std::vector<std::string>{"de"}, process_env());
    EXPECT_EQ(t.catalog_count(), 3u);
    // The de_DE.ISO8859-1 catalog from SetUp is first in line and has only "Hello", so the other
    // texts fall through to de_DE and then to de.
    EXPECT_EQ(t.gettext("Hello"), "Hello from de_DE.ISO8859-1");
    EXPECT_EQ(t.gettext("Only DE"), "Nur DE");
    EXPECT_EQ(t.gettext("Only de"), "Nur de");
    EXPECT_EQ(t.gettext("Missing"), "Missing");
    // In an MO file the empty msgid holds the header, which must not come out as a translation.
    EXPECT_EQ(t.gettext(""), "");

    const Translation pt = load_translation(dir_.path(), "messages", std::vector<std::string>{"pt_BR"}, process_env());
    EXPECT_EQ(pt.gettext("Hello"), "Hello from pt");
    // Finding no catalog is not an error: the result is empty and hands back each text unchanged.
    const Translation none = load_translation(dir_.path(), "messages", std::vector<std::string>{"xx"}, process_env());
    EXPECT_EQ(none.catalog_count(), 0u);
    EXPECT_EQ(none.gettext("Hello"), "Hello");
}

TEST_F(CatalogLookup, InstalledTranslationBehindUnderscore) {
    install_translation_from(dir_.path(), std::vector<std::string>{"fr"});
    EXPECT_EQ(_("Hello"), "Hello from fr");
    EXPECT_EQ(_(""), "");  // never the catalog header
    EXPECT_EQ(_("Not translated"), "Not translated");
    EXPECT_EQ(interface_language(), std::optional<std::string>("fr"));
    // The installed translation is global, and later tests expect "Hello" to come back
    // untranslated.
    reset_translation();
    EXPECT_EQ(_("Hello"), "Hello");
    EXPECT_EQ(interface_language(), std::nullopt);
}

// The interface language is the folder of the catalog found first; without one it is English.
TEST_F(CatalogLookup, InterfaceLanguageIsTheFolderOfThePrimaryCatalog) {
    struct Case {
        const char* asked;
        std::optional<std::string> expected;
    };
    // There is no de_AT folder, so the search moves on to de, and the reported language is the
    // folder found, not the one asked for. "xx" comes last on purpose of the check: installing
    // without a match must also clear the "fr" set just before.
    const Case cases[] = {{"de_AT", "de"}, {"pt_BR", "pt"}, {"fr", "fr"}, {"xx", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        install_translation_from(dir_.path(), std::vector<std::string>{c.asked});
        EXPECT_EQ(interface_language(), c.expected);
    }
    reset_translation();
}

TEST(MoCatalog, ReadsWhatMsgfmtWrites) {
    if (!have("msgfmt")) GTEST_SKIP() << "GNU msgfmt is not installed";
    TempDir dir;
    // The entries cover non-ASCII letters, a line break and a tab. The umlauts and "ß" are all in
    // the range that the Latin-1 conversion in make_mo can handle.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"Save", "Speichern"}, {"Größe", "Größe ändern"}, {"Line\nbreak", "Zeilen\numbruch"}, {"Tab\there", "Tab\tda"}};
    struct Case {
        const char* name;
        std::string charset;
        std::string args;
    };
    for (const Case& c : {Case{"utf8 little-endian", "UTF-8", ""}, Case{"utf8 big-endian", "UTF-8", "--endianness=big"},
                          Case{"latin-1", "ISO-8859-1", ""}}) {
        SCOPED_TRACE(c.name);
        const fs::path mo = dir.path() / c.name / "messages.mo";
        make_mo(mo, entries, c.charset, c.args);
        const MoCatalog cat = MoCatalog::read(mo);
        // The header entry is not counted, so the size is the four entries given.
        EXPECT_EQ(cat.size(), entries.size());
        for (const auto& [id, str] : entries) {
            const std::string* t = cat.find(id);
            ASSERT_NE(t, nullptr) << id;
            EXPECT_EQ(*t, str);
        }
        EXPECT_EQ(cat.find(""), nullptr);
    }
}

TEST(MoCatalog, PluralAndContextEntriesAreNotSingularTexts) {
    if (!have("msgfmt")) GTEST_SKIP() << "GNU msgfmt is not installed";
    TempDir dir;
    const fs::path po = dir.path() / "p.po", mo = dir.path() / "p.mo";
    // Written by hand because make_mo knows only plain msgid and msgstr pairs.
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\nmsgstr[1] \"Dateien\"\n\n"
                         "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n\n"
                         "msgid \"Close\"\nmsgstr \"Schließen\"\n";
    run("msgfmt -o " + shell_quote(mo.string()) + " " + shell_quote(po.string()) + " 2>&1");
    const MoCatalog cat = MoCatalog::read(mo);
    // An MO file stores a plural entry under "file", a NUL and "files", and a context entry under
    // "menu", the byte 0x04 and "Open". Neither may be found by the plain text alone.
    EXPECT_EQ(cat.find("file"), nullptr);
    EXPECT_EQ(cat.find("Open"), nullptr);
    ASSERT_NE(cat.find("Close"), nullptr);
    EXPECT_EQ(*cat.find("Close"), "Schließen");
}

// A small valid little-endian MO with one entry, built by hand so single fields can be broken.
std::string tiny_mo() {
    // Appends the lowest byte first, so 28 becomes 1C 00 00 00.
    auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string s;
    u32(s, 0x950412de);  // magic
    u32(s, 0);           // revision
    u32(s, 1);           // count
    u32(s, 28);          // originals table
    u32(s, 36);          // translations table
    u32(s, 0);
    u32(s, 0);
    u32(s, 2);  // "Hi" at 44
    u32(s, 44);
    u32(s, 5);  // "Hallo" at 47
    u32(s, 47);
    s += "Hi";
    // The NUL is added as a single character, because appending a string literal would stop in
    // front of it.
    s += '\0';
    s += "Hallo";
    s += '\0';
    return s;
}

TEST(MoCatalog, DamagedFilesAreRefused) {
    // The undamaged file has to parse first; otherwise the cases below could throw for a reason
    // other than their own damage.
    ASSERT_EQ(*MoCatalog::parse(tiny_mo(), "tiny").find("Hi"), "Hallo");
    // Works on a copy, so good stays intact and each case has just one broken field.
    auto patch32 = [](std::string s, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::string good = tiny_mo();
    // Offsets 28 and 32 hold the length and place of "Hi", 36 and 40 those of "Hallo". The huge
    // values also test for overflow: 47 + 0xFFFFFFFF wraps to 46 in 32 bits and would look as if
    // it were inside the file. Cutting four bytes leaves 49, while "Hallo" needs 52.
    const Case cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 19)},
        {"bad magic", patch32(good, 0, 0x12345678)},
        {"unknown major revision", patch32(good, 4, 0x00020000)},
        {"huge count", patch32(good, 8, 0xFFFFFFFF)},
        {"originals table past the end", patch32(good, 12, 0xFFFFFFF0)},
        {"translations table past the end", patch32(good, 16, static_cast<std::uint32_t>(good.size()))},
        {"string offset past the end", patch32(good, 32, 0xFFFFFFFF)},
        {"string length past the end", patch32(good, 36, 0xFFFFFFFF)},
        {"truncated strings", good.substr(0, good.size() - 4)},
        {"invalid UTF-8", [&] { std::string s = good; s[47] = '\xff'; return s; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(MoCatalog::parse(c.bytes, "broken.mo"), CatalogError);
    }
}

TEST(MoCatalog, DamagedCatalogFailsTheLookUp) {
    TempDir dir;
    const fs::path mo = mo_in(dir.path(), "de");
    fs::create_directories(mo.parent_path());
    platform::write_text_atomic(mo, "this is not a catalog");
    // A catalog that exists but cannot be read is an error, unlike a missing one, which only
    // leaves the texts untranslated.
    EXPECT_THROW(load_translation(dir.path(), "messages", std::vector<std::string>{"de"}, process_env()), CatalogError);
    EXPECT_THROW(install_translation_from(dir.path(), std::vector<std::string>{"de"}), CatalogError);
    // The failed install must leave no half-loaded translation behind.
    EXPECT_EQ(_("Hello"), "Hello");
}

}  // namespace
}  // namespace lingwell
