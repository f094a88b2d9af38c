// The project state: key and folders, and the review cache written byte for byte as CPython's
// json.dump(indent=2, ensure_ascii=False) writes it, read back equal, and refused when damaged.
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "model/project_state.hpp"
#include "model_test_support.hpp"
#include "platform/atomic_file.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;

ProjectState sample_state(const fs::path& root) {
    ProjectState s;
    s.root_path = root;
    s.single_file_mode = false;
    s.files.insert_or_assign("b.py", "print('Grüße \"du\"')\n\ttab\r\n\x01\x7f 😀 \\ end");
    s.files.insert_or_assign("a/empty.py", "");
    StringFinding f{1, "b.py", "Grüße \"du\"", 1, 6, 1, 22, "_(\"Grüße \\\"du\\\"\")"};
    f.warnings = {"Placeholder {name} lost", "ümlaut"};
    f.confidence = "High";
    f.confidence_reason = "call argument";
    s.findings.push_back(f);
    s.findings.push_back(StringFinding{2, "b.py", "x", 2, 0, 2, 3, "r", false});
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
    EXPECT_FALSE(fs::exists(dir_ / "appdata"));
    for (auto f : {+[](const ProjectState& p) { (void)p.output_dir(); }, +[](const ProjectState& p) { (void)p.backup_dir(); }}) {
        try {
            f(s);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "No project loaded.");
        }
    }
}

TEST_F(ProjectStateTest, KeyAndFolders) {
    ProjectState s;
    fs::create_directories(dir_ / "work" / "My Project");
    s.root_path = dir_ / "work" / "My Project";
    const std::string expected_key = [&] {
        std::string t = (dir_ / "work" / "My Project").string(), k;
        for (char c : t) k += (isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-') ? c : '_';
        std::string collapsed;
        for (char c : k)
            if (!(c == '_' && !collapsed.empty() && collapsed.back() == '_' )) collapsed += c;
        return collapsed;
    }();
    EXPECT_EQ(s.project_key(), expected_key);
    EXPECT_EQ(*s.project_path(), app_data() / (expected_key + ".lingwell.json"));

    ProjectState t;  // same key: "My_Project", "My  Project", a relative spelling with ".."
    for (const fs::path& other : {dir_ / "work" / "My_Project", dir_ / "work" / "My  Project",
                                  dir_ / "work" / "x" / ".." / "My Project"}) {
        t.root_path = other;
        EXPECT_EQ(t.project_key(), s.project_key()) << other;
    }
    t.root_path = dir_ / std::string(300, 'q') / "deep";
    EXPECT_EQ(t.project_key().size(), 150u);
    EXPECT_EQ(t.project_key(), (std::string(145, 'q') + "_deep"));

    s.single_file_mode = false;
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "lingwell" / "My_Project" / "My_Project");
    fs::create_directories(dir_ / "home" / "Documents");
    s.root_path = fs::path("/srv/tool/main.py");
    s.single_file_mode = true;
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "tool" / "main");
    s.root_path = fs::path("/main.py");
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "project" / "main");
    s.root_path = fs::path("/");
    s.single_file_mode = false;
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "project" / "output");
    s.root_path = fs::path("/srv/tool/");
    EXPECT_EQ(s.output_dir(), dir_ / "home" / "Documents" / "lingwell" / "tool" / "tool");

    const fs::path backup = s.backup_dir();
    EXPECT_EQ(backup, app_data() / "backups" / s.project_key());
    EXPECT_TRUE(fs::is_directory(backup));
    EXPECT_EQ(s.backup_dir(), backup);
}

TEST_F(ProjectStateTest, CacheIsWhatPythonWritesAndRoundTrips) {
    const ProjectState s = sample_state(dir_ / "proj");
    s.save();
    const fs::path cache = *s.project_path();
    const std::string written = platform::read_file(cache);
    EXPECT_NE(written.find("Grüße"), std::string::npos);  // non-ASCII unescaped
    EXPECT_NE(written.back(), '\n');
    if (testing_support::have_python()) {
        EXPECT_EQ(written, testing_support::python_rewrite(cache, false));
    }

    ProjectState back;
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
    EXPECT_EQ(e, testing_support::have_python() ? testing_support::python_rewrite(*empty.project_path(), false) : e);
    EXPECT_NE(e.find("\"files\": {},"), std::string::npos);
    EXPECT_NE(e.find("\"findings\": [],"), std::string::npos);
    EXPECT_NE(e.find("\"last_output_dir\": null\n}"), std::string::npos);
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
    EXPECT_FALSE(s.load_for_root(dir_ / "nocache", false));
    EXPECT_EQ(s.root_path, dir_ / "nocache");
    EXPECT_FALSE(s.single_file_mode);
    EXPECT_EQ(s.findings.size(), 1u);  // untouched

    ProjectState w;
    w.root_path = dir_ / "nocache";
    fs::create_directories(app_data());
    platform::write_text_atomic(*w.project_path(),
                                R"({"root_path": "/elsewhere", "single_file_mode": true, "extra": 1,
                                    "findings": [{"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0,
                                                  "end_line": 1, "end_col": 3, "replacement": "r"}],
                                    "last_output_dir": ""})");
    EXPECT_TRUE(s.load_for_root(dir_ / "nocache", false));
    EXPECT_EQ(s.root_path, dir_ / "nocache");
    EXPECT_FALSE(s.single_file_mode);
    EXPECT_TRUE(s.files.empty());
    ASSERT_EQ(s.findings.size(), 1u);
    EXPECT_TRUE(s.findings[0].warnings.empty());
    EXPECT_TRUE(s.languages.empty());
    EXPECT_EQ(s.current_language_code, std::nullopt);
    EXPECT_EQ(s.last_output_dir, std::nullopt);
}

TEST_F(ProjectStateTest, DamagedCachesFail) {
    const std::string finding = R"({"id": 1, "file_path": "a.py", "text": "T", "line": 1, "col": 0, "end_line": 1, "end_col": 3, "replacement": "r"})";
    struct Case {
        const char* name;
        std::string content;
        bool files_replaced;  // "files" was read before the failing step
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectState s;
        s.root_path = dir_ / "damaged";
        fs::create_directories(app_data());
        platform::write_text_atomic(*s.project_path(), c.content);
        s.files.insert_or_assign("old.py", "old");
        EXPECT_THROW(s.load_for_root(dir_ / "damaged", true), Error);
        EXPECT_EQ(s.root_path, dir_ / "damaged");
        EXPECT_EQ(s.files.contains("old.py"), !c.files_replaced);
    }
}

TEST_F(ProjectStateTest, FailedSaveKeepsThePreviousCache) {
    ProjectState s = sample_state(dir_ / "keep");
    s.save();
    const fs::path cache = *s.project_path();
    const std::string before = platform::read_file(cache);
    // Make the text impossible to write: a string that is not UTF-8 at all.
    s.files.insert_or_assign("bad.py", "\xFF\xFE");
    EXPECT_THROW(s.save(), Error);
    EXPECT_EQ(platform::read_file(cache), before);
    // A folder that cannot take the temporary file (root may write anywhere).
    if (getuid() != 0) {
        fs::permissions(app_data(), fs::perms::owner_read | fs::perms::owner_exec);
        s.files.erase("bad.py");
        s.files.insert_or_assign("new.py", "new");
        EXPECT_THROW(s.save(), Error);
        fs::permissions(app_data(), fs::perms::owner_all);
        EXPECT_EQ(platform::read_file(cache), before);
    }
    for (const auto& entry : fs::directory_iterator(app_data()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace lingwell
