// Loading a project from the load screen as the user does it: the choosers, the wrapped-strings
// and review-cache questions with each answer, the worker behind the progress screen, "Load
// failed", Cancel while the worker runs, and restoring the latest generated backup.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <thread>

#include "review_fixture.hpp"

#include "model/project_state.hpp"
#include "platform/environment.hpp"
#include "scanner/scanner.hpp"

namespace lingwell::ui {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Both question texts are compared whole, line breaks included, so a change of wording in the
// application has to be made here too.
const char* const kWrappedQuestion =
    "I detect you have already got wrapped gettext strings. How do you want to load this project?\n\n"
    "Yes: diff already applied; extract wrapped strings only for POT/PO work.\n"
    "No: normal scan; look for additional unwrapped strings too.\nCancel: stop loading.";
const char* const kCacheQuestion =
    "A saved Lingwell review cache exists for this project.\n\n"
    "Yes: rescan source files now.\nNo: use the saved review cache.\nCancel: stop loading.";

// Keeps the order of the findings, so comparisons with it check the order of the strings as well
// as their presence.
std::vector<std::string> texts_of(const ProjectState& state) {
    std::vector<std::string> out;
    for (const StringFinding& f : state.findings) out.push_back(f.text);
    return out;
}

// Binary mode puts the bytes down as given, which the tests with undecodable text depend on. An
// existing file is replaced, and the parent folder has to exist.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

using review_loading = ReviewTest;

TEST_F(review_loading, FolderWithoutGettextCallsOrCacheLoadsWithoutAQuestion) {
    ProjectCopy project("plain");
    ModalScript script;
    load_folder(project.root(), script);
    ASSERT_TRUE(on_review_screen());
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(script.chooser_titles, std::vector<std::string>{"Choose a project folder"});
    EXPECT_EQ(frame->state->root_path, project.root());
    EXPECT_FALSE(frame->state->single_file_mode);
    // Nine is what a scan of the untouched "plain" project gives; later tests use the same number
    // to tell that nothing was added or lost.
    ASSERT_EQ(frame->state->findings.size(), 9u);
    ASSERT_EQ(column(2).size(), 9u);
    EXPECT_EQ(column(2).front(), "app.py");
    // Built with fs::path so that the separator is the platform's own.
    EXPECT_EQ(column(2).back(), (fs::path("pkg") / "dialogs.py").string());
    // The load never writes the review cache.
    EXPECT_FALSE(fs::exists(*frame->state->project_path()));
}

TEST_F(review_loading, PythonFileLoadsInSingleFileMode) {
    ProjectCopy project("plain");
    ModalScript script;
    script.chooser_path = (project.root() / "app.py").string();
    click(button_labelled(*frame, "Load Python file"));
    ASSERT_TRUE(wait_until([&] { return on_review_screen(); }));
    EXPECT_EQ(script.chooser_titles, std::vector<std::string>{"Choose a Python file"});
    EXPECT_TRUE(frame->state->single_file_mode);
    // In single-file mode the root is the file itself, not the folder around it.
    EXPECT_EQ(frame->state->root_path, project.root() / "app.py");
    // Six of the nine findings of the whole folder; the rest come from its other files.
    EXPECT_EQ(frame->state->findings.size(), 6u);
}

TEST_F(review_loading, CancelledChooserChangesNothing) {
    ModalScript script;  // no path: every chooser is cancelled
    // Compared as a pointer at the end, so a fresh ProjectState would fail the test even if its
    // contents were the same.
    const auto before = frame->state;
    click(button_labelled(*frame, "Load project folder"));
    click(button_labelled(*frame, "Load Python file"));
    settle();
    // Shows that both buttons did open a chooser; without this the test would also pass if the
    // clicks did nothing.
    EXPECT_EQ(script.chooser_titles.size(), 2u);
    EXPECT_TRUE(on_load_screen());
    EXPECT_EQ(frame->state, before);
}

TEST_F(review_loading, WrappedStringsQuestionDecidesTheScan) {
    struct Case {
        int answer;
        bool loads;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {wxID_YES, true, {"Already wrapped"}},
        {wxID_NO, true, {"Already wrapped", "Not yet wrapped"}},
        {wxID_CANCEL, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ProjectCopy project("wrapped");
        frame->show_load_screen();
        const auto before = frame->state;
        ModalScript script;
        load_folder(project.root(), script, {c.answer});
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Wrapped strings detected");
        EXPECT_EQ(script.boxes[0].message, kWrappedQuestion);
        EXPECT_EQ(script.boxes[0].style & (wxYES_NO | wxCANCEL | wxICON_QUESTION), wxYES_NO | wxCANCEL | wxICON_QUESTION);
        EXPECT_TRUE(script.boxes[0].style & wxNO_DEFAULT) << "Enter scans in full: the project only uses gettext";
        EXPECT_EQ(on_review_screen(), c.loads);
        if (c.loads) {
            EXPECT_EQ(texts_of(*frame->state), c.texts);
        } else {
            EXPECT_TRUE(on_load_screen());
            EXPECT_EQ(frame->state, before) << "Cancel keeps the window's project";
        }
    }
}

// Enter on the wrapped-strings question scans in full unless a source holds the bootstrap
// block Lingwell inserts: a project that merely uses gettext itself still has texts to find.
TEST_F(review_loading, EnterOnTheWrappedQuestionExtractsOnlyWhereLingwellAppliedItsBlock) {
    struct Case {
        const char* extra;  // a second module, or none
        bool yes_on_enter;
    };
    const char* const applied =
        "# lingwellation insertion begins\nimport gettext\n_ = gettext.gettext\n# lingwellation translation ends\n\n"
        "print(_(\"Applied before\"))\n";
    const Case cases[] = {
        {nullptr, false},
        {"print('Only a comment: # lingwellation insertion begins')\n", false},
        {applied, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yes_on_enter);
        ProjectCopy project("wrapped");
        if (c.extra) write_file(project.root() / "zz_more.py", c.extra);
        frame->show_load_screen();
        ModalScript script;
        load_folder(project.root(), script, {wxID_CANCEL});
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Wrapped strings detected");
        EXPECT_EQ(static_cast<bool>(script.boxes[0].style & wxNO_DEFAULT), !c.yes_on_enter);
        EXPECT_FALSE(script.boxes[0].style & wxCANCEL_DEFAULT);
    }
}

// Rescanning keeps the cache's languages (the next save would otherwise drop every
// translation); using the cache reads it whole; Cancel stops. The cache question comes first
// and keeps the cache on Enter; the wrapped-strings question follows only for a rescan, where
// its answer is used.
TEST_F(review_loading, ReviewCacheQuestionRescansOrReadsTheCache) {
    ProjectCopy project("wrapped");
    {
        // The saved finding has a text that no rescan returns, so the findings alone tell whether
        // the cache or the source files were used.
        ProjectState saved;
        saved.root_path = project.root();
        saved.single_file_mode = false;
        saved.files.insert_or_assign("main.py", "print('cached')\n");
        saved.findings.push_back(StringFinding{1, "main.py", "From the cache", 1, 6, 1, 22, "_(\"From the cache\")"});
        saved.languages.insert_or_assign("de", Language{"de", "German", {{"From the cache", "Aus dem Speicher"}}});
        saved.current_language_code = "de";
        saved.last_output_dir = project.root().parent_path() / "out";
        // Writes the cache; without this no cache question would be asked.
        saved.save();
    }
    struct Case {
        // Used from the front, in the order the questions come. The rows for No and Cancel hold
        // one answer because the wrapped-strings question must not follow them.
        std::deque<int> answers;  // cache question, then wrapped question
        bool loads;
        std::vector<std::string> captions;
        std::vector<std::string> texts;
    };
    const std::string cache = "Saved review cache found", wrapped = "Wrapped strings detected";
    const Case cases[] = {
        {{wxID_YES, wxID_NO}, true, {cache, wrapped}, {"Already wrapped", "Not yet wrapped"}},
        {{wxID_YES, wxID_YES}, true, {cache, wrapped}, {"Already wrapped"}},
        {{wxID_YES, wxID_CANCEL}, false, {cache, wrapped}, {}},
        {{wxID_NO}, true, {cache}, {"From the cache"}},
        {{wxID_CANCEL}, false, {cache}, {}},
    };
    // All rounds share one project copy, which works because a load does not write the cache: each
    // round finds it as saved above.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(c.answers.begin(), c.answers.end())));
        frame->show_load_screen();
        const auto before = frame->state;
        ModalScript script;
        load_folder(project.root(), script, c.answers);
        EXPECT_EQ(script.captions(), c.captions);
        ASSERT_FALSE(script.boxes.empty());
        EXPECT_EQ(script.boxes[0].message, kCacheQuestion);
        EXPECT_EQ(script.boxes[0].style & (wxYES_NO | wxCANCEL | wxICON_QUESTION), wxYES_NO | wxCANCEL | wxICON_QUESTION);
        EXPECT_TRUE(script.boxes[0].style & wxNO_DEFAULT) << "Enter keeps the cache";
        if (!c.loads) {
            EXPECT_TRUE(on_load_screen());
            EXPECT_EQ(frame->state, before);
            // The checks below need a loaded project, so a cancelled round ends here.
            continue;
        }
        ASSERT_TRUE(on_review_screen());
        EXPECT_EQ(texts_of(*frame->state), c.texts);
        // find gives a null pointer for an unknown code, hence the ASSERT before it is followed.
        // After a rescan the text "From the cache" is no longer among the findings, yet its
        // translation must still be there.
        const Language* german = frame->state->languages.find("de");
        ASSERT_NE(german, nullptr) << "the cache's languages carry over";
        EXPECT_EQ(*german->translations.find("From the cache"), "Aus dem Speicher");
        EXPECT_EQ(frame->state->current_language_code, "de");
        EXPECT_EQ(frame->state->last_output_dir, project.root().parent_path() / "out");
    }
}

// The real question box on screen: Enter gives its default answer, which keeps the review
// cache (hand-made findings, contexts and plural switches live only there).
TEST_F(review_loading, EnterOnTheCacheQuestionUsesTheCache) {
    ProjectCopy project("plain");
    {
        ProjectState saved;
        saved.root_path = project.root();
        saved.single_file_mode = false;
        saved.files.insert_or_assign("main.py", "print('cached')\n");
        saved.findings.push_back(StringFinding{1, "main.py", "Added by hand", 1, 0, 1, 0, "_(\"Added by hand\")"});
        saved.save();
    }
    // Lets the box show and presses Enter in it as the user does.
    class EnterOnBoxes : public wxModalDialogHook {
    public:
        EnterOnBoxes() { Register(); }
        ~EnterOnBoxes() override { Unregister(); }
        std::vector<std::string> captions;
        std::string chooser_path;

    protected:
        int Enter(wxDialog* dialog) override {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
                captions.push_back(utf8(box->GetCaption()));
                wxTheApp->CallAfter([] {
                    settle(std::chrono::milliseconds(400));
                    press_key(WXK_RETURN);
                });
                return wxID_NONE;
            }
            if (dynamic_cast<wxDirDialog*>(dialog) != nullptr) {
                if (dialog == chooser_) return wxID_NONE;
                chooser_ = dialog;
                const int answer = accept_in_chooser(dialog, chooser_path);
                if (answer != wxID_NONE) chooser_ = nullptr;  // answered without showing
                return answer;
            }
            return wxID_CANCEL;
        }
        void Exit(wxDialog*) override {}

    private:
        wxDialog* chooser_ = nullptr;
    } hook;
    hook.chooser_path = project.root().string();
    click(button_labelled(*frame, "Load project folder"));
    ASSERT_TRUE(wait_until([&] { return on_review_screen(); }, std::chrono::milliseconds(10000)));
    EXPECT_EQ(hook.captions, std::vector<std::string>{"Saved review cache found"});
    EXPECT_EQ(texts_of(*frame->state), std::vector<std::string>{"Added by hand"});
}

TEST_F(review_loading, DamagedCache) {
    ProjectCopy project("plain");
    // Never saved; it only tells where the cache for this folder belongs. Root and mode are set
    // before project_path() is asked, so that it answers for this project.
    ProjectState probe;
    probe.root_path = project.root();
    probe.single_file_mode = false;
    write_file(*probe.project_path(), "{ not json");

    // Said first, with the parser's own text; then the load goes on without the cache.
    ModalScript script;
    load_folder(project.root(), script, {wxID_OK});
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Saved review cache cannot be read");
    EXPECT_NE(script.boxes[0].message.find("not valid JSON"), std::string::npos) << script.boxes[0].message;
    ASSERT_TRUE(on_review_screen());
    // The same nine as without a cache, and no languages, since nothing could be read from the
    // damaged file.
    EXPECT_EQ(frame->state->findings.size(), 9u);
    EXPECT_TRUE(frame->state->languages.empty());
}

// A source in a legacy encoding (or with a NUL byte) is left out of a folder's scan and named,
// with its reason, once the scan is over; chosen alone it fails the load with the decoder's
// text, and "Restore latest generated backup" then acts on that file's project.
TEST_F(review_loading, UndecodableSourcesAreLeftOutAndNamed) {
    ProjectCopy project("plain");
    write_file(project.root() / "latin1.py", "label = \"caf\xe9\"\n");
    write_file(project.root() / "pkg" / "koi8.py", "# coding: koi8-r\nprint('\xf0\xd2\xc9\xd7\xc5\xd4')\n");
    ModalScript script;
    load_folder(project.root(), script);
    ASSERT_TRUE(on_review_screen());
    ASSERT_EQ(script.captions(), std::vector<std::string>{"Files left out"});
    EXPECT_EQ(script.boxes[0].message,
              "2 file(s) could not be read as Python source text and were left out of the scan. The generated "
              "project holds them unchanged.\n"
              "\nlatin1.py: not valid UTF-8 (byte 0xe9 at position 12); convert it to UTF-8 to scan it"
              "\n" + (fs::path("pkg") / "koi8.py").string() +
                  ": not valid UTF-8 (byte 0xf0 at position 24); convert it to UTF-8 to scan it");
    EXPECT_TRUE(script.boxes[0].style & wxICON_INFORMATION);
    EXPECT_EQ(frame->state->findings.size(), 9u);
    EXPECT_FALSE(frame->state->files.contains("latin1.py"));
    EXPECT_TRUE(wait_for_focus(frame->sort_filter_btn)) << "the review screen has the focus after the message";

    frame->show_load_screen();
    script.boxes.clear();
    script.chooser_path = (project.root() / "latin1.py").string();
    click(button_labelled(*frame, "Load Python file"));
    ASSERT_TRUE(wait_until([&] { return !script.boxes.empty() && !frame->operation_running() && on_load_screen(); }));
    settle(std::chrono::milliseconds(50));
    ASSERT_EQ(script.captions(), std::vector<std::string>{"Load failed"});
    EXPECT_NE(script.boxes[0].message.find("'utf-8' codec can't decode byte 0xe9 in position 12"), std::string::npos)
        << script.boxes[0].message;
    EXPECT_TRUE(wait_for_focus(button_labelled(*frame, "Load Python file")));
    EXPECT_EQ(frame->state->root_path, project.root() / "latin1.py");
    EXPECT_TRUE(frame->state->findings.empty());
    EXPECT_TRUE(frame->state->files.empty());

    click(button_labelled(*frame, "Restore latest generated backup"));
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].caption, "Nothing to restore");
}

// A name that is not UTF-8 could never be stored in the review cache: such a source is left out
// and named, and a project whose own path is no UTF-8 is refused before anything is read.
TEST_F(review_loading, NamesThatAreNotUtf8) {
    ProjectCopy project("plain");
    write_file(project.root() / "caf\xe9.py", "print('Never seen')\n");
    ModalScript script;
    frame->load_root(project.root(), false);
    ASSERT_TRUE(wait_until([&] { return !frame->operation_running() && on_review_screen(); }));
    settle(std::chrono::milliseconds(50));
    ASSERT_EQ(script.captions(), std::vector<std::string>{"Files left out"});
    EXPECT_NE(script.boxes[0].message.find("caf\\xe9.py: its name is not valid UTF-8"), std::string::npos)
        << script.boxes[0].message;
    EXPECT_EQ(frame->state->findings.size(), 9u);
    EXPECT_NO_THROW(frame->state->save());

    const fs::path odd = project.root().parent_path() / "d\x9e";
    fs::create_directories(odd);
    write_file(odd / "app.py", "print('Never seen')\n");
    const auto before = frame->state;
    for (const auto& [root, single] : {std::pair{odd, false}, std::pair{project.root() / "caf\xe9.py", true}}) {
        script.boxes.clear();
        frame->load_root(root, single);
        settle(std::chrono::milliseconds(50));
        ASSERT_EQ(script.captions(), std::vector<std::string>{"Load failed"});
        EXPECT_NE(script.boxes[0].message.find("its path is not valid UTF-8"), std::string::npos);
        EXPECT_NE(script.boxes[0].message.find(scanner::shown_path_text(platform::path_to_utf8(root))),
                  std::string::npos)
            << script.boxes[0].message;
        EXPECT_FALSE(frame->operation_running());
        EXPECT_EQ(frame->state, before) << "nothing was loaded";
    }
    fs::remove_all(odd);
}

TEST_F(review_loading, SyntaxErrorFileIsPassedOver) {
    ProjectCopy project("plain");
    write_file(project.root() / "broken.py", "def broken(:\n    label = \"Never seen\"\n");
    ModalScript script;
    load_folder(project.root(), script);
    ASSERT_TRUE(on_review_screen());
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(frame->state->findings.size(), 9u);
}

// Windows has no named pipes in the file system to hold a read back with.
#ifndef _WIN32
// Writes `text` into the FIFO once a reader has opened it; false when none comes in time.
bool feed_fifo(const fs::path& fifo, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fd = -1;
    while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Cancel stops the load: the window keeps the project it had, no review screen and no message
// follow, and the load commands work again once the worker has ended. The source is a FIFO,
// so the worker's read waits until the test lets it go on.
TEST_F(review_loading, CancelStopsTheLoad) {
    ProjectCopy project("plain");
    const fs::path fifo = project.root() / "slow.py";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string source = "import wx\nwx.Button(None, label=\"Slow button\")\n";
    std::promise<void> release;
    std::future<bool> fed = std::async(std::launch::async, [&, released = release.get_future()]() mutable {
        if (!feed_fifo(fifo, source)) return false;  // the wrapped-strings check, on this thread
        released.wait();
        return feed_fifo(fifo, source);  // the worker's scan
    });

    const auto before = frame->state;
    ModalScript script;
    frame->load_root(fifo, true);
    ASSERT_TRUE(frame->operation_running());
    ASSERT_NE(button_labelled(*frame, "Cancel"), nullptr);
    click(button_labelled(*frame, "Cancel"));
    ASSERT_TRUE(wait_until([&] { return on_load_screen(); }));

    // The worker still waits in its read: a second load is refused, not stuck.
    script.chooser_path = project.root().string();
    click(button_labelled(*frame, "Restore latest generated backup"));
    EXPECT_TRUE(script.chooser_titles.empty());
    EXPECT_EQ(script.captions(), (std::vector<std::string>{"Please wait"}));

    release.set_value();
    EXPECT_TRUE(fed.get());
    ASSERT_TRUE(wait_until([&] { return !frame->operation_running(); }));
    settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(on_load_screen());
    EXPECT_EQ(frame->state, before) << "the cancelled load installs nothing";
    EXPECT_EQ(script.boxes.size(), 1u);

    fs::remove(fifo);
    script.boxes.clear();
    click(button_labelled(*frame, "Load project folder"));
    ASSERT_TRUE(wait_until([&] { return on_review_screen(); }));
    EXPECT_EQ(frame->state->findings.size(), 9u);
}
#endif  // _WIN32

TEST_F(review_loading, RestoreLatestBackup) {
    ModalScript script;
    // The boxes are not cleared in this test, so indexes 0 to 3 follow its stages: no project, no
    // backup, restored, failed.
    click(button_labelled(*frame, "Restore latest generated backup"));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "No project");
    EXPECT_EQ(script.boxes[0].message, "Load a file or folder first, then restore its latest generated backup.");
    EXPECT_EQ(script.boxes[0].style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);

    ProjectCopy project("plain");
    load_folder(project.root(), script);
    ASSERT_TRUE(on_review_screen());
    // Going back to the load screen keeps the loaded project, so the command now has a root to
    // work on.
    frame->show_load_screen();
    click(button_labelled(*frame, "Restore latest generated backup"));
    ASSERT_EQ(script.boxes.size(), 2u);
    EXPECT_EQ(script.boxes[1].caption, "Nothing to restore");
    EXPECT_EQ(script.boxes[1].message, "No generated backup found.");

    // A backup made by hand. It holds other text than the output's app.py, so the file's contents
    // show whether the restore copied it.
    const fs::path backup = frame->state->backup_dir() / "output-20240101-120000";
    fs::create_directories(backup);
    write_file(backup / "app.py", "print('restored')\n");
    const fs::path out = frame->state->output_dir();
    fs::create_directories(out);
    write_file(out / "app.py", "print('current')\n");
    click(button_labelled(*frame, "Restore latest generated backup"));
    ASSERT_EQ(script.boxes.size(), 3u);
    EXPECT_EQ(script.boxes[2].caption, "Restored");
    EXPECT_EQ(script.boxes[2].message, "Restored backup:\n" + backup.string());
    std::ifstream restored(out / "app.py");
    // The empty braces make the end-of-stream iterator, so the whole file is read.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(restored), {}), "print('restored')\n");
    EXPECT_TRUE(on_load_screen()) << "the screen stays";
    // Restoring changes files in the output folder only; the loaded findings stay.
    EXPECT_EQ(frame->state->findings.size(), 9u);

    // A failure is told, not swallowed.
    fs::remove_all(out.parent_path());
    // A plain file now stands where the output's parent folder was, so the output folder cannot be
    // created and the restore has to fail.
    write_file(out.parent_path(), "a file where the output's folder goes");
    click(button_labelled(*frame, "Restore latest generated backup"));
    ASSERT_EQ(script.boxes.size(), 4u);
    EXPECT_EQ(script.boxes[3].caption, "Restore failed");
    EXPECT_EQ(script.boxes[3].style & (wxOK | wxICON_ERROR), wxOK | wxICON_ERROR);
    fs::remove(out.parent_path());
}

}  // namespace
}  // namespace lingwell::ui
