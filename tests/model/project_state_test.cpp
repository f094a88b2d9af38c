// The project state: key and folders, and the review cache written byte for byte as CPython's
// json.dump(indent=2, ensure_ascii=False) writes it, read back equal, and refused when damaged.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>

#include <sys/wait.h>

#include "support/posix.hpp"

#include "model/project_state.hpp"
#include "model_test_support.hpp"
#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "support/platform_text.hpp"
#include "text/json.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;

// Runs ProjectState against real files in a scratch folder: states are saved, loaded into a second
// state and compared, and the files are damaged or rewritten in between. The canonical text of the
// root gives a hash, the hash ends the key, and the key names the cache and the backup folder. A
// load or remember_cache_on_disk also notes what the cache held; save compares the file with that
// note and refuses if someone else changed it, while a state without a note overwrites. Python and
// a separate harness process serve as outside witnesses.
ProjectState sample_state(const fs::path& root) {
    ProjectState s;
    s.root_path = root;
    s.single_file_mode = false;
    // Mixes what a JSON writer has to treat differently: quotes, a backslash, tab, CR LF and a
    // control byte need escapes, while the umlauts, DEL and the emoji stay as they are.
    s.files.insert_or_assign("b.py", "print('Grüße \"du\"')\n\ttab\r\n\x01\x7f 😀 \\ end");
    s.files.insert_or_assign("a/empty.py", "");
    StringFinding f{1, "b.py", "Grüße \"du\"", 1, 6, 1, 22, "_(\"Grüße \\\"du\\\"\")"};
    f.warnings = {"Placeholder {name} lost", "ümlaut"};
    f.confidence = "High";
    f.confidence_reason = "call argument";
    s.findings.push_back(f);
    s.findings.push_back(StringFinding{2, "b.py", "x", 2, 0, 2, 3, "r", false});
    // The first map holds plain translations, the second the plural forms. Arabic below has
    // neither, so a language with empty maps goes through the cache as well.
    s.languages.insert_or_assign("de", Language{"de", "German", {{"Grüße \"du\"", "Hallo"}}, {{"file", {"Datei", "Dateien"}}}});
    s.languages.insert_or_assign("ar", Language{"ar", "Arabic"});
    s.current_language_code = "de";
    s.last_output_dir = fs::path("/home/ana/Documents/lingwell/tool/tool");
    return s;
}

class ProjectStateTest : public ScratchHome {};

TEST_F(ProjectStateTest, EmptyState) {
    ProjectState s;
    EXPECT_EQ(s.project_key(), "untitled");
    EXPECT_EQ(s.project_path(), std::nullopt);
    s.save();
    // The fixture sets APPDATA to this folder without creating it, so its absence shows that save
    // wrote nothing.
    EXPECT_FALSE(fs::exists(dir_ / "appdata"));
    // The unary plus turns both lambdas into plain function pointers; without it they have two
    // different types and the list could not be deduced.
    for (auto f : {+[](const ProjectState& p) { (void)p.output_dir(); }, +[](const ProjectState& p) { (void)p.backup_dir(); }}) {
        try {
            f(s);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "No project loaded.");
        }
    }
}

// The key of versions before the hash: runs outside [A-Za-z0-9_.-] as "_", the last 150.
std::string earlier_key(const fs::path& canonical) {
    // Works on bytes: the first one outside the set adds "_" and the rest of its run adds nothing,
    // so "/w/My Project" becomes "_w_My_Project" and a whole Cyrillic word shrinks to one "_". An
    // underscore in the name is kept, which is why "a_b" and "a/b" come out the same.
    std::string k;
    bool in_run = false;
    for (char c : canonical.string()) {
        // The cast matters: isalnum is undefined for the negative values that bytes above 0x7F
        // have where char is signed.
        const bool keep = isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
        if (keep || !in_run) k += keep ? c : '_';
        in_run = !keep;
    }
    return k.size() > 150 ? k.substr(k.size() - 150) : k;
}

// Roots that need not exist, spelled as the platform spells absolute paths, with the hashes of
// their canonical text.
struct FixedRoots {
    // The same folder with and without a trailing separator, a file in it, a file directly under
    // the top folder, and the top folder itself.
    fs::path folder, folder_slash, file, top_file, top;
    // Both keys end in "-" and the 16 hex digits of the hash; file_hash is that of the file path
    // alone.
    std::string key, file_hash, top_key;
};
#ifdef _WIN32
const FixedRoots fixed_roots{"C:\\srv\\tool", "C:\\srv\\tool\\", "C:\\srv\\tool\\main.py", "C:\\main.py", "C:\\",
                             "C_srv_tool-08596eb1b6ea0571", "abe74fe6138d12c3", "C_-0ca03d19ab36a96c"};
#else
const FixedRoots fixed_roots{"/srv/tool", "/srv/tool/", "/srv/tool/main.py", "/main.py", "/",
                             "_srv_tool-d564f044c5a96a96", "408127c008e458c7", "_-af63a24c860189fe"};
#endif

TEST_F(ProjectStateTest, KeyAndFolders) {
    const FixedRoots& r = fixed_roots;
    // Taking the expected hash from the end of the key keeps the two constants from drifting
    // apart.
    const std::string hash = r.key.substr(r.key.size() - 16);
    ProjectState s;
    // The hash is FNV-1a 64 of the canonical root's text: the same on every run.
    s.root_path = r.folder;
    s.single_file_mode = false;
    EXPECT_EQ(s.root_hash(), hash);
    EXPECT_EQ(s.project_key(), r.key);
    EXPECT_EQ(*s.project_path(), app_data() / (r.key + ".lingwell.json"));
    s.root_path = r.folder_slash;  // the same folder
    EXPECT_EQ(s.project_key(), r.key);

    // These folders exist, but "x" in the second spelling is not created, so the ".." has to be
    // resolved even where a part of the path is missing.
    fs::create_directories(dir_ / "work" / "My Project");
    s.root_path = dir_ / "work" / "My Project";
    ProjectState t;  // another spelling of the same folder has the same key
    t.root_path = dir_ / "work" / "x" / ".." / "My Project";
    EXPECT_EQ(t.project_key(), s.project_key());
    // Searching backwards from position 0 is a prefix test: the key starts with the earlier
    // readable key, then "-".
    EXPECT_EQ(s.project_key().rfind(earlier_key(dir_ / "work" / "My Project") + "-", 0), 0u) << "readable";
#ifdef _WIN32
    // Windows finds a folder by any case of its name; the key is of the name it reports.
    t.root_path = dir_ / "WORK" / "my project";
    EXPECT_EQ(t.project_key(), s.project_key());
#endif

    // The key is capped at 150 characters and the cut is made at the front, so the folder's own
    // name and the hash survive: 128 letters, 5 for "_deep", 1 for "-" and 16 for the hash.
    t.root_path = dir_ / std::string(300, 'q') / "deep";
    EXPECT_EQ(t.project_key().size(), 150u);
    EXPECT_EQ(t.project_key(), std::string(128, 'q') + "_deep-" + t.root_hash());

    // The home folder has no Documents yet, so the output goes directly below it. Creating
    // Documents on the next line moves all later expectations there, so the order of these lines
    // matters.
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "lingwell" / "My_Project" / ("My_Project-" + s.root_hash()));
    fs::create_directories(dir_ / "home" / "Documents");
    s.root_path = r.file;
    s.single_file_mode = true;
    // For a single file the parent folder gives the outer name and the file name without its
    // extension the inner one.
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "tool" / ("main-" + r.file_hash));
    s.root_path = r.top_file;
    // A file in the top folder has no parent name to use, and "project" takes its place. For the
    // top folder itself the inner name falls back to "output" as well.
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "project" / ("main-" + s.root_hash()));
    s.root_path = r.top;
    s.single_file_mode = false;
    EXPECT_EQ(s.project_key(), r.top_key) << "the top folder keeps its separator (C:\\, not C:)";
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "project" / ("output-" + s.root_hash()));
    s.root_path = r.folder_slash;
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "tool" / ("tool-" + hash));

    // Its own folder, and the one the naming before the hash gave it; nothing else.
    EXPECT_TRUE(s.owns_output_dir(s.output_dir()));
    // The earlier naming had no hash, so "tool/tool" still counts as this project's own folder.
    // The same name with a different hash, two lines on, belongs to another project and is
    // refused.
    EXPECT_TRUE(s.owns_output_dir(dir_ / "home" / "Documents" / "lingwell" / "tool" / "tool"));
    // The source folder itself must not pass for an output folder.
    EXPECT_FALSE(s.owns_output_dir(r.folder));
    EXPECT_FALSE(s.owns_output_dir(dir_ / "home" / "Documents" / "lingwell" / "tool" / "tool-0000000000000000"));

    // Asking for the folder also creates it: nothing was saved here, yet it exists on the next
    // check. A second call gives the same path.
    const fs::path backup = s.backup_dir();
    EXPECT_EQ(backup, app_data() / "backups" / s.project_key());
    EXPECT_TRUE(fs::is_directory(backup));
    EXPECT_EQ(s.backup_dir(), backup);
}

// Roots that the key before the hash, or the output folder name, could not tell apart.
TEST_F(ProjectStateTest, RootsThatReadAlikeShareNothing) {
    // Each pair collides in another way: two words made of non-ASCII bytes alone, an underscore
    // against a separator, and a blank against an underscore.
    const std::pair<fs::path, fs::path> pairs[] = {
        {dir_ / "x" / "проект", dir_ / "x" / "программа"},
        {dir_ / "x" / "a_b", dir_ / "x" / "a" / "b"},
        {dir_ / "x" / "My Project", dir_ / "x" / "My_Project"},
    };
    for (const auto& [first, second] : pairs) {
        SCOPED_TRACE(first.string() + " / " + second.string());
        fs::create_directories(first);
        fs::create_directories(second);
        ProjectState a = sample_state(first);
        ProjectState b;
        b.root_path = second;
        b.single_file_mode = false;
        EXPECT_NE(a.project_key(), b.project_key());
        EXPECT_NE(a.project_path(), b.project_path());
        EXPECT_NE(a.backup_dir(), b.backup_dir());
        EXPECT_NE(a.output_dir(), b.output_dir());
        // Distinct names are not enough; the ownership check too must reject the neighbour's
        // folder.
        EXPECT_FALSE(b.owns_output_dir(a.output_dir()));

        a.save();
        ProjectState loaded;
        // At this point just the first root has a cache. Its findings and languages must not reach
        // a state loaded for the second.
        EXPECT_FALSE(loaded.load_for_root(second, false)) << "the other project's cache is not this one's";
        EXPECT_TRUE(loaded.findings.empty());
        EXPECT_TRUE(loaded.languages.empty());
        b.findings.push_back(StringFinding{7, "own.py", "own", 1, 0, 1, 5, "r"});
        b.save();
        ASSERT_TRUE(loaded.load_for_root(first, false));
        EXPECT_EQ(loaded.findings, a.findings);
        EXPECT_EQ(loaded.languages, a.languages);
        ASSERT_TRUE(loaded.load_for_root(second, false));
        EXPECT_EQ(loaded.findings, b.findings);
        // The same object held the first project's languages a moment ago, so an empty map proves
        // that a load replaces the content and does not merge it.
        EXPECT_TRUE(loaded.languages.empty());
    }
}

// A cache, and backups, that versions before the hash wrote under the readable key alone.
TEST_F(ProjectStateTest, EarlierKeyIsReadForItsOwnRootOnly) {
    const fs::path mine = dir_ / "w" / "My Project", theirs = dir_ / "w" / "My_Project";
    fs::create_directories(mine);
    fs::create_directories(theirs);
    fs::create_directories(app_data());
    // Uses the canonical path because the temporary folder may itself be reached through a link,
    // and the key is made from the resolved text.
    const std::string old_key = earlier_key(fs::canonical(mine));
    // A precondition: if the two roots did not share the earlier key, the refusals below would
    // prove nothing.
    ASSERT_EQ(old_key, earlier_key(fs::canonical(theirs)));
    const fs::path old_cache = app_data() / (old_key + ".lingwell.json");
    ProjectState written = sample_state(mine);
    platform::write_text_atomic(old_cache, written.cache_text());
    fs::create_directories(app_data() / "backups" / old_key / "output-20240101-120000");

    ProjectState other;  // reads alike, but the stored root is not its own
    // The file is found under the shared old name, but the root stored in it is the other folder,
    // so it is treated as no cache and not as a damaged one. This has to run before the rightful
    // project saves and its backups move.
    EXPECT_FALSE(other.load_for_root(theirs, false));
    EXPECT_EQ(other.existing_cache_path(), std::nullopt);
    // The look-alike project gets a fresh folder of its own, without the backup that lies under
    // the shared old key.
    EXPECT_TRUE(fs::is_empty(other.backup_dir()));
    EXPECT_TRUE(fs::exists(app_data() / "backups" / old_key)) << "not taken by the other project";

    ProjectState s;
    ASSERT_TRUE(s.load_for_root(mine, false));
    // Loading alone does not migrate the cache; the old file stays the current one until the first
    // save.
    EXPECT_EQ(s.existing_cache_path(), old_cache);
    EXPECT_EQ(s.languages, written.languages);
    const std::string before = platform::read_file(old_cache);
    s.languages.insert_or_assign("fr", Language{"fr", "French"});
    s.save();
    EXPECT_EQ(s.existing_cache_path(), s.project_path()) << "saved under the new key";
    EXPECT_EQ(platform::read_file(old_cache), before) << "the old file is left as it was";
    ProjectState again;
    ASSERT_TRUE(again.load_for_root(mine, false));
    EXPECT_TRUE(again.languages.contains("fr"));

    // Backups move once to the new key.
    EXPECT_TRUE(fs::exists(s.backup_dir() / "output-20240101-120000"));
    // Moved and not copied: the folder under the old key is gone, so nothing is left there to be
    // moved again.
    EXPECT_FALSE(fs::exists(app_data() / "backups" / old_key));
}
TEST_F(ProjectStateTest, CacheIsWhatPythonWritesAndRoundTrips) {
    const ProjectState s = sample_state(dir_ / "proj");
    // The state is const, so saving leaves its visible content alone.
    s.save();
    const fs::path cache = *s.project_path();
    const std::string written = platform::read_file(cache);
    EXPECT_NE(written.find("Grüße"), std::string::npos);  // non-ASCII unescaped
    // json.dump ends without a line feed, and so must the cache.
    EXPECT_NE(written.back(), '\n');
    // The strict comparison needs python3 on the machine; the round trip below is checked either
    // way.
    if (testing_support::have_python()) {
        EXPECT_EQ(written, testing_support::python_rewrite(cache, false));
    }

    ProjectState back;
    // A leftover entry: if load merged into the existing map, the comparison of files would fail
    // on it.
    back.files.insert_or_assign("stale.py", "old");
    EXPECT_TRUE(back.load_for_root(dir_ / "proj", false));
    EXPECT_EQ(back.root_path, s.root_path);
    EXPECT_EQ(back.files, s.files);
    EXPECT_EQ(back.findings, s.findings);
    EXPECT_EQ(back.languages, s.languages);
    EXPECT_EQ(back.current_language_code, s.current_language_code);
    EXPECT_EQ(back.last_output_dir, s.last_output_dir);

    // Empty containers as Python writes them.
    ProjectState empty;
    empty.root_path = dir_ / "empty";
    empty.save();
    const std::string e = platform::read_file(*empty.project_path());
    // Without python3 the text is compared with itself, and the three searches below carry the
    // check.
    EXPECT_EQ(e, testing_support::have_python() ? testing_support::python_rewrite(*empty.project_path(), false) : e);
    EXPECT_NE(e.find("\"files\": {},"), std::string::npos);
    EXPECT_NE(e.find("\"findings\": [],"), std::string::npos);
    // The searched text spans a line end, so it has to be converted to the platform's form before
    // it can match the file.
    EXPECT_NE(e.find(platform_text::line_ends("\"last_output_dir\": null\n}")), std::string::npos);
}

TEST_F(ProjectStateTest, LoneSurrogatesSurviveTheCache) {
    ProjectState s;
    s.root_path = dir_ / "surrogate";
    s.files.insert_or_assign("s.py", "x = '\xED\xA0\x80'");  // U+D800 alone, as a Python literal can hold it
    s.save();
    const std::string written = platform::read_file(*s.project_path());
    EXPECT_NE(written.find("\\ud800"), std::string::npos);
    ProjectState back;
    ASSERT_TRUE(back.load_for_root(dir_ / "surrogate", true));
    EXPECT_EQ(back.files, s.files);
}

TEST_F(ProjectStateTest, LoadUsesTheArgumentsAndDefaults) {
    ProjectState s;
    s.findings.push_back(StringFinding{9, "keep.py", "k", 1, 0, 1, 1, "k"});
    // Even when no cache is found the root and the mode are taken from the arguments, while the
    // findings stay as they were.
    EXPECT_FALSE(s.load_for_root(dir_ / "nocache", false));
    EXPECT_EQ(s.root_path, dir_ / "nocache");
    EXPECT_FALSE(s.single_file_mode);
    EXPECT_EQ(s.findings.size(), 1u);  // untouched

    ProjectState w;
    w.root_path = dir_ / "nocache";
    fs::create_directories(app_data());
    // A hand-made cache that leaves out members, adds an unknown one and contradicts the
    // arguments: its root has a trailing separator and its mode is true. The path goes through
    // json::dump because backslashes in it would need escapes.
    platform::write_text_atomic(*w.project_path(),
                                R"({"root_path": )" + json::dump(json::Value(platform::path_to_utf8(dir_ / "nocache" / ""))) +
                                    R"(, "single_file_mode": true, "extra": 1,
                                    "findings": [{"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0,
                                                  "end_line": 1, "end_col": 3, "replacement": "r"}],
                                    "last_output_dir": ""})");
    // The unknown member "extra" is ignored at the top level. Inside a finding or a language the
    // next test expects such a member to count as damage.
    EXPECT_TRUE(s.load_for_root(dir_ / "nocache", false));
    EXPECT_EQ(s.root_path, dir_ / "nocache");
    // The argument wins over the stored value, which is true.
    EXPECT_FALSE(s.single_file_mode);
    EXPECT_TRUE(s.files.empty());
    ASSERT_EQ(s.findings.size(), 1u);
    EXPECT_TRUE(s.findings[0].warnings.empty());
    EXPECT_TRUE(s.languages.empty());
    EXPECT_EQ(s.current_language_code, std::nullopt);
    // An empty string for the output folder is read as none, not as an empty path.
    EXPECT_EQ(s.last_output_dir, std::nullopt);
}

TEST_F(ProjectStateTest, DamagedCachesFail) {
    // Complete and valid; the case with the wrong type cuts off the closing brace and appends one
    // more member.
    const std::string finding = R"({"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})";
    struct Case {
        const char* name;
        std::string content;
        bool files_replaced;  // "files" was read before the failing step
    };
    // The flags show the order of reading: the syntax and the stored root are checked before
    // "files" is taken over, and findings, languages and the rest come after it. A failure late in
    // the file therefore leaves the new files in the state.
    const Case cases[] = {
        {"not JSON", "{\"files\": ", false},
        {"byte-order mark", "\xEF\xBB\xBF{}", false},
        {"invalid UTF-8", "{\"files\": {\"a\": \"\xFF\"}}", false},
        {"top level not an object", "[]", false},
        {"files not an object", R"({"files": []})", false},
        {"file text not a string", R"({"files": {"a.py": 3}})", false},
        {"findings not an array", R"({"files": {}, "findings": {}})", true},
        {"finding with extra member", R"({"files": {}, "findings": [{"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r", "x": 0}]})", true},
        {"finding without text", R"({"files": {}, "findings": [{"id": 1, "file_path": "a.py", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"}]})", true},
        {"languages not an object", R"({"files": {}, "findings": [], "languages": []})", true},
        {"language without code", R"({"files": {}, "languages": {"de": {"name": "German"}}})", true},
        {"current code not a string", R"({"files": {}, "current_language_code": 5})", true},
        {"output folder not a path", R"({"files": {}, "last_output_dir": 5})", true},
        {"finding with wrong type", R"({"files": {}, "findings": [)" + finding.substr(0, finding.size() - 1) + R"(, "enabled": "yes"}]})", true},
        {"line as a float", R"({"files": {}, "findings": [{"id": 1, "file_path": "a.py", "text": "T", "line": 4.0, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"}]})", true},
        {"language with a member of a newer version", R"({"files": {}, "languages": {"de": {"code": "de", "name": "German", "reviewed": {}}}})", true},
        {"written for another folder", R"({"root_path": "/elsewhere", "files": {}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectState s;
        // The root is set first because project_path, where the damaged text goes, is derived from
        // it.
        s.root_path = dir_ / "damaged";
        fs::create_directories(app_data());
        platform::write_text_atomic(*s.project_path(), c.content);
        // A marker: it survives if the load failed before the files were replaced and is gone if
        // it failed later.
        s.files.insert_or_assign("old.py", "old");
        fs::path copy;
        for (int attempt = 0; attempt < 2; ++attempt) {  // a second load adds no second copy
            try {
                s.load_for_root(dir_ / "damaged", true);
                ADD_FAILURE() << "loaded";
            } catch (const DamagedCacheError& e) {
                EXPECT_EQ(e.cache, *s.project_path());
                // On the first attempt there is nothing to compare with, so the value is held
                // against itself; on the second it must be the copy already made.
                EXPECT_EQ(copy.empty() ? e.copy : copy, e.copy);
                copy = e.copy;
                const std::string what = e.what();
                EXPECT_EQ(what.rfind("The review cache cannot be read: ", 0), 0u) << what;
                EXPECT_NE(what.find(copy.string()), std::string::npos) << what;
            }
        }
        EXPECT_EQ(copy.filename().string().rfind(s.project_path()->filename().string() + ".damaged-", 0), 0u) << copy;
        EXPECT_EQ(platform::read_file(copy), c.content);
        // The root is set although the load threw.
        EXPECT_EQ(s.root_path, dir_ / "damaged");
        EXPECT_EQ(s.files.contains("old.py"), !c.files_replaced);
        s.save();  // the later save replaces the cache, never the copy
        EXPECT_EQ(platform::read_file(copy), c.content);
        // Removes the cache and the copy, so the next case starts without either.
        fs::remove_all(app_data());
    }
}

TEST_F(ProjectStateTest, FailedSaveKeepsThePreviousCache) {
    ProjectState s = sample_state(dir_ / "keep");
    s.save();
    const fs::path cache = *s.project_path();
    const std::string before = platform::read_file(cache);
    // Make the text impossible to write: a string that is not UTF-8 at all.
    s.files.insert_or_assign("bad.py", "\xFF\xFE");
    // Unlike the lone surrogate above, these bytes have no escaped form, so the save throws before
    // the old cache is touched.
    EXPECT_THROW(s.save(), Error);
    EXPECT_EQ(platform::read_file(cache), before);
    // A folder that cannot take the temporary file (root may write anywhere).
    if (getuid() != 0) {
        // Read and search rights without write: the cache can still be found, but no new file can
        // be created beside it.
        fs::permissions(app_data(), fs::perms::owner_read | fs::perms::owner_exec);
        // The bad text has to go first, otherwise the second failure would come from it and not
        // from the folder.
        s.files.erase("bad.py");
        s.files.insert_or_assign("new.py", "new");
        EXPECT_THROW(s.save(), Error);
        // Restored before the checks and the clean-up, because files in a folder without write
        // rights cannot be removed.
        fs::permissions(app_data(), fs::perms::owner_all);
        EXPECT_EQ(platform::read_file(cache), before);
    }
    // Neither failed save may leave its temporary file behind.
    for (const auto& entry : fs::directory_iterator(app_data()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

// A save never silently replaces a review cache that another window or program wrote since
// this state read or wrote it; it refuses, writes nothing, and names the file. What the other
// did in between decides.
TEST_F(ProjectStateTest, SaveRefusesToDropWhatAnotherWindowSaved) {
    struct Case {
        const char* what;
        // Runs between the load and the save of the state under test, in the place of the other
        // window.
        std::function<void(const fs::path& root, const fs::path& cache)> other;
        bool refused;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&, const fs::path&) {}, false},
        {"saved a language",
         [](const fs::path& root, const fs::path&) {
             ProjectState theirs;
             // An ASSERT in here leaves the lambda and not the test; it needs a function returning
             // void.
             ASSERT_TRUE(theirs.load_for_root(root, false));
             theirs.languages.insert_or_assign("fr", Language{"fr", "French"});
             theirs.save();
         },
         true},
        {"wrote the same bytes again",
         [](const fs::path&, const fs::path& cache) {
             // The file is deleted, created anew and given a later time, yet the save is allowed:
             // the content decides, not the time or the file's identity. A deleted cache is
             // allowed too, as there is nothing left to lose.
             const std::string bytes = platform::read_file(cache);
             fs::remove(cache);
             std::ofstream(cache, std::ios::binary) << bytes;
             fs::last_write_time(cache, fs::last_write_time(cache) + std::chrono::seconds(5));
         },
         false},
        {"deleted it", [](const fs::path&, const fs::path& cache) { fs::remove(cache); }, false},
        {"damaged it", [](const fs::path&, const fs::path& cache) { std::ofstream(cache, std::ios::binary) << "{"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = dir_ / "project";
        ProjectState first = sample_state(root);
        first.save();
        const fs::path cache = *first.project_path();
        ProjectState mine;
        // Loading is what gives this state its knowledge of the file; everything the other side
        // does afterwards is measured against it.
        ASSERT_TRUE(mine.load_for_root(root, false));
        c.other(root, cache);
        EXPECT_EQ(mine.cache_changed_on_disk(), c.refused);
        // Kept to prove that a refused save left the other side's bytes alone; the deleted case
        // has no file to read.
        const std::string theirs = fs::exists(cache) ? platform::read_file(cache) : std::string();
        mine.languages.insert_or_assign("it", Language{"it", "Italian"});
        if (c.refused) {
            try {
                mine.save();
                ADD_FAILURE() << "saved over their cache";
            } catch (const CacheChangedError& e) {
                EXPECT_EQ(e.cache, cache);
                EXPECT_NE(std::string(e.what()).find(cache.string()), std::string::npos) << e.what();
            }
            EXPECT_EQ(platform::read_file(cache), theirs) << "nothing written";
            // Overwriting is a choice: the file as it is now becomes the known one.
            mine.remember_cache_on_disk();
        }
        ASSERT_NO_THROW(mine.save());
        // A save must renew the stamp. If it kept the one from the load, the state's own next save
        // would look like a foreign change and be refused.
        EXPECT_EQ(mine.cache_stamp->hash, content_hash(platform::read_file(cache))) << "the stamp is of the bytes written";
        ProjectState reread;
        ASSERT_TRUE(reread.load_for_root(root, false));
        EXPECT_TRUE(reread.languages.contains("it"));
        // Its own saves follow one another without a question.
        mine.languages.insert_or_assign("pt", Language{"pt", "Portuguese"});
        EXPECT_FALSE(mine.cache_changed_on_disk());
        EXPECT_NO_THROW(mine.save());
        // The next case starts without a cache file.
        fs::remove(cache);
    }
}

// The fingerprint tells apart texts that differ in any one byte, at any length and place (the
// word lanes, the tail), and in their length alone.
TEST(ContentHash, EveryByteCounts) {
    std::set<std::uint64_t> seen;
    std::size_t made = 0;
    for (std::size_t length = 0; length <= 70; ++length) {
        const std::string base(length, 'a');
        seen.insert(content_hash(base));
        ++made;
        for (std::size_t at = 0; at < length; ++at) {
            std::string changed = base;
            changed[at] = 'b';
            seen.insert(content_hash(changed));
            ++made;
        }
    }
    // A set keeps equal values once, so any two texts with the same hash would make it smaller
    // than the count.
    EXPECT_EQ(seen.size(), made);
    EXPECT_EQ(content_hash("Hallo"), content_hash(std::string("Hallo")));
}

// A project scanned while no cache existed knows the file as missing: a cache that appears
// before its first save came from someone else. A state built by hand has no stamp and saves
// over whatever is there, as before.
TEST_F(ProjectStateTest, CacheThatAppearedIsAnotherWindowsToo) {
    const fs::path root = dir_ / "fresh";
    ProjectState scanned;
    scanned.root_path = root;
    scanned.single_file_mode = false;
    // No cache exists yet, and that absence is what gets remembered; it differs from having no
    // stamp at all.
    scanned.remember_cache_on_disk();
    ProjectState by_hand = sample_state(root);
    EXPECT_FALSE(scanned.cache_changed_on_disk());
    // Saved through a third, temporary state, so neither of the two under test learns of the file.
    sample_state(root).save();
    EXPECT_TRUE(scanned.cache_changed_on_disk());
    EXPECT_THROW(scanned.save(), CacheChangedError);
    // With no stamp there is nothing to compare, so the answer is no although the file has
    // appeared.
    EXPECT_FALSE(by_hand.cache_changed_on_disk());
    EXPECT_NO_THROW(by_hand.save());
}

#ifdef _WIN32
// The harness is a Windows program here: cmd starts it, through the C runtime's own _wpopen
// and _wsystem (the bridge stands in for them only for this machine's programs).
std::string command_quote(const std::string& s) { return "\"" + s + "\""; }
// cmd /c takes off one pair of quotes around the whole line.
std::wstring cmd_line(const std::string& command) { return lingwell_wide(("\"" + command + "\"").c_str()); }
// A stream from _wpopen has to be closed with _pclose, so the two functions are defined as a pair
// on either platform.
FILE* start_command(const std::string& command) { return _wpopen(cmd_line(command).c_str(), L"r"); }
int finish_command(FILE* f) { return _pclose(f); }
int run_command(const std::string& command) { return _wsystem(cmd_line(command).c_str()); }
const char* const harness_name = "lingwell-harness.exe";
#else
std::string command_quote(const std::string& s) { return testing_support::shell_quote(s); }
FILE* start_command(const std::string& command) { return popen(command.c_str(), "r"); }
// Waits for the process to end and returns its wait status, from which the test takes the exit
// code.
int finish_command(FILE* f) { return pclose(f); }
int run_command(const std::string& command) { return std::system(command.c_str()); }
const char* const harness_name = "lingwell-harness";
#endif

// Two processes: the second window saves while the first holds the project loaded; the first
// window's save is then refused, and the second's language is still in the cache.
TEST_F(ProjectStateTest, TwoProcessesOnOneProjectLoseNothingSilently) {
    const fs::path harness = fs::path(LINGWELL_BINARY_DIR) / "tests" / "tools" / harness_name;
    ASSERT_TRUE(fs::exists(harness));
    const fs::path root = dir_ / "shared";
    sample_state(root).save();
    // Not created yet; the first process holds its loaded state until this file appears.
    const fs::path go = dir_ / "go";
    // Errors go to a file of their own, so the pipe carries nothing but the "loaded" line the test
    // waits for.
    const std::string first_command = command_quote(harness.string()) + " cache-add-language " +
                                      command_quote(root.string()) + " --folder fr French --wait-for " +
                                      command_quote(go.string()) + " 2>" + command_quote((dir_ / "first.err").string());
    FILE* first = start_command(first_command);
    ASSERT_NE(first, nullptr);
    char line[64] = {};
    // Blocks until the first process has loaded the project. Without this wait the second could
    // save earlier, the first would load the new cache, and no conflict would arise.
    ASSERT_NE(std::fgets(line, sizeof line, first), nullptr);
    EXPECT_STREQ(line, "loaded\n");
    const std::string second_command =
        command_quote(harness.string()) + " cache-add-language " + command_quote(root.string()) + " --folder es Spanish";
    // Runs to its end before the next line, so its save is complete when the first process is
    // released.
    EXPECT_EQ(run_command(second_command), 0);
    // Opening the stream creates the file, and that is the whole signal; nothing is written to it.
    std::ofstream(go) << "";
    const int status = finish_command(first);
    // The refused save shows as exit code 3, which sets it apart from a crash and from success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_NE(platform::read_file(dir_ / "first.err").find("was changed by another Lingwell window"), std::string::npos);
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(root, false));
    // The language saved in between is kept, and that of the refused save is missing: the loss
    // falls on the process that was told of it.
    EXPECT_TRUE(reread.languages.contains("es"));
    EXPECT_FALSE(reread.languages.contains("fr"));
}

}  // namespace
}  // namespace lingwell
