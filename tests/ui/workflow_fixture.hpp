// A shown main window in a private home and application-data folder, a hook that answers the
// window's modal dialogs as a user would (and records what they showed), and helpers to find
// and use the controls of the current screen.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/credentials.hpp"
#include "frame_fixture.hpp"
#include "ui/dialogs/add_language_dialog.hpp"
#include "ui/dialogs/ai_settings_dialog.hpp"
#include "ui/dialogs/diff_dialog.hpp"
#include "ui/dialogs/edit_translation_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui::test {

// Answers every modal dialog the window opens; nothing is ever shown, so no test can hang on
// one. Message boxes: the next queued answer, else Yes for a question and OK otherwise. The
// diff dialog: the next queued answer, else OK. Other dialogs go to `on_dialog`, which fills
// them and returns the button the user presses (wxID_NONE: show it, for a chooser it drives);
// without it they are cancelled.
class ModalAnswers : public wxModalDialogHook {
public:
    ModalAnswers() { Register(); }
    ~ModalAnswers() override { Unregister(); }

    std::vector<ShownBox> boxes;
    std::deque<int> box_answers;
    std::vector<std::string> diffs;
    std::vector<bool> diff_confirms;  // whether the diff dialog asked to apply
    std::deque<int> diff_answers;
    std::function<int(wxDialog*)> on_dialog;
    // Runs after a message box is recorded, before its answer is returned.
    std::function<void(const ShownBox&)> on_box;
    // Runs when the diff dialog is shown, before its answer is returned.
    std::function<void()> on_diff;
    std::vector<std::string> other_dialogs;  // titles of the other dialogs, in order

    // The captions of the message boxes shown so far.
    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const ShownBox& box : boxes) out.push_back(box.caption);
        return out;
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({utf8(box->GetCaption()), utf8(box->GetMessage()), box->GetMessageDialogStyle()});
            if (on_box) on_box(boxes.back());
            if (!box_answers.empty()) {
                const int answer = box_answers.front();
                box_answers.pop_front();
                return answer;
            }
            return (box->GetMessageDialogStyle() & wxYES_NO) ? wxID_YES : wxID_OK;
        }
        if (auto* diff = dynamic_cast<DiffDialog*>(dialog)) {
            diffs.push_back(utf8(diff->diff_box->GetValue()));
            diff_confirms.push_back(diff->FindWindow(wxID_CANCEL) != nullptr);
            if (on_diff) on_diff();
            if (!diff_answers.empty()) {
                const int answer = diff_answers.front();
                diff_answers.pop_front();
                return answer;
            }
            return wxID_OK;
        }
        // A native chooser passes through the hook twice (its own and the base dialog's).
        const bool chooser = dynamic_cast<wxFileDialog*>(dialog) != nullptr || dynamic_cast<wxDirDialog*>(dialog) != nullptr;
        if (chooser && dialog == last_other_) return wxID_NONE;
        last_other_ = chooser ? dialog : nullptr;
        if (auto* file = dynamic_cast<wxFileDialog*>(dialog))
            other_dialogs.push_back(utf8(file->GetMessage()));
        else if (auto* dir = dynamic_cast<wxDirDialog*>(dialog))
            other_dialogs.push_back(utf8(dir->GetMessage()));
        else
            other_dialogs.push_back(utf8(dialog->GetTitle()));
        // wxID_NONE from on_dialog: show the dialog (a chooser that it drives).
        const int answer = on_dialog ? on_dialog(dialog) : static_cast<int>(wxID_CANCEL);
        // Answered without showing: no second pass and no Exit will come for it.
        if (answer != wxID_NONE) last_other_ = nullptr;
        return answer;
    }
    void Exit(wxDialog* dialog) override {
        if (dialog == last_other_) last_other_ = nullptr;
    }

private:
    wxDialog* last_other_ = nullptr;
};

// Chooses `path` in a file or folder chooser as the user would (accept_in_chooser); returns
// what the hook returns for it.
inline int choose_in_chooser(wxDialog* dialog, const std::string& path) { return accept_in_chooser(dialog, path); }

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every file below `root` whose content holds `needle`.
inline std::vector<std::filesystem::path> files_containing(const std::filesystem::path& root, std::string_view needle) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && read_file(entry.path()).find(needle) != std::string::npos)
            out.push_back(entry.path());
    return out;
}

// The window, shown, with HOME and APPDATA pointing into a fresh folder of the test's own, so
// settings, review caches, backups and generated output start empty.
class WorkflowTest : public FrameFixture {
protected:
    void SetUp() override {
        static const bool store_opened = [] {
            open_credential_store();
            return true;
        }();
        (void)store_opened;
        char tmpl[] = "/tmp/lingwell-workflow-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        std::filesystem::create_directories(root / "home" / "Documents");
        std::filesystem::create_directories(root / "appdata");
        for (const char* name : {"HOME", "APPDATA"}) {
            const char* old = std::getenv(name);
            saved_env.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        }
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("APPDATA", (root / "appdata").c_str(), 1);
        show_frame();
        settle();
    }
    void TearDown() override {
        close_frame();
        for (const auto& [name, value] : saved_env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    std::filesystem::path app_data() const { return root / "appdata" / "Ashgrove Labs" / "Lingwell"; }
    std::filesystem::path documents() const { return root / "home" / "Documents"; }

    // The controls the panel shows now (a cleared screen's are hidden until destroyed).
    std::vector<wxWindow*> shown_controls() const { return test::shown_controls(*frame); }
    wxButton* button(const char* label) const { return button_labelled(*frame, label); }
    std::string title() const {
        for (wxWindow* control : shown_controls())
            if (auto* text = dynamic_cast<wxStaticText*>(control)) return utf8(text->GetLabel());
        return {};
    }
    template <class T>
    T* shown(const char* name) const {
        for (wxWindow* control : shown_controls())
            if (auto* t = dynamic_cast<T*>(control); t && utf8(t->GetName()) == name) return t;
        return nullptr;
    }
    // What the window shows once the current handler has returned: the screen's title and
    // the accessible name of its gauge (empty without one). Posted now, it runs before anything
    // that a worker started by the handler posts.
    void note_screen_after_handler(std::string& heading, std::string& gauge_name) {
        wxTheApp->CallAfter([this, &heading, &gauge_name] {
            heading = title();
            for (wxWindow* control : shown_controls())
                if (auto* gauge = dynamic_cast<AccessibleGauge*>(control)) gauge_name = utf8(gauge->GetName());
        });
    }
    // Waits until the screen titled `heading` is shown.
    bool wait_for_screen(const std::string& heading, std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
        return wait_until([&] { return title() == heading; }, timeout);
    }

    // Clicks a button of the current screen as the user does.
    void press(const char* label) {
        wxButton* b = button(label);
        ASSERT_NE(b, nullptr) << "no button " << label << " on the screen " << title();
        click(b);
        settle(std::chrono::milliseconds(50));
    }

    // Selects row `row` of a list as the user does: in a single-selection list from the
    // keyboard (focus, Home, Down; a second click on the same spot would be a double click,
    // which opens the row), in a multiple-selection list by a click on its first cell.
    void select_row(VirtualList* list, std::size_t row) {
        ASSERT_NE(list, nullptr);
        if (!(list->GetWindowStyleFlag() & wxDV_MULTIPLE)) {
            list->SetFocus();
            ASSERT_TRUE(wait_for_focus(list));
            // End first: Home alone does not select a row that already has the cursor.
            press_key(WXK_END);
            press_key(WXK_HOME);
            for (std::size_t i = 0; i < row; ++i) press_key(WXK_DOWN);
            const auto selected = [&] {
                auto rows = list->selected_rows();
                return rows.size() == 1 && rows[0] == row;
            };
            if (!wait_until(selected, std::chrono::milliseconds(300))) press_key(WXK_SPACE);  // one row only
        } else {
            auto* model = static_cast<wxDataViewVirtualListModel*>(list->GetModel());
            const wxDataViewItem item = model->GetItem(static_cast<unsigned>(row));
            list->EnsureVisible(item);
            settle(std::chrono::milliseconds(50));
            const wxRect rect = list->GetItemRect(item, list->GetColumn(0));
            wxUIActionSimulator sim;
            sim.MouseMove(list->ClientToScreen(rect.GetPosition() + wxPoint(10, rect.GetHeight() / 2)));
            settle(std::chrono::milliseconds(30));
            sim.MouseClick();
        }
        ASSERT_TRUE(wait_until([&] {
            auto rows = list->selected_rows();
            return rows.size() == 1 && rows[0] == row;
        })) << "row " << row;
        settle(std::chrono::milliseconds(50));
    }

    // Types into a filter box as the user does (replacing what it holds).
    void type_filter(wxTextCtrl* box, const char* text) {
        ASSERT_NE(box, nullptr);
        box->SetFocus();
        ASSERT_TRUE(wait_for_focus(box));
        press_key('A', wxMOD_CONTROL);
        press_key(WXK_DELETE);
        if (*text != '\0') type_text(text);
        settle(std::chrono::milliseconds(50));
    }

    // The cell texts of a list, row by row.
    static std::vector<std::vector<std::string>> cells(VirtualList* list) {
        std::vector<std::vector<std::string>> out;
        auto* model = list->GetModel();
        for (std::size_t row = 0; row < list->row_count(); ++row) {
            std::vector<std::string> line;
            for (unsigned column = 0; column < list->GetColumnCount(); ++column) {
                wxVariant value;
                model->GetValue(value, static_cast<wxDataViewVirtualListModel*>(model)->GetItem(static_cast<unsigned>(row)),
                                column);
                line.push_back(utf8(value.GetString()));
            }
            out.push_back(line);
        }
        return out;
    }
    static std::vector<std::string> column(VirtualList* list, unsigned index) {
        std::vector<std::string> out;
        for (const auto& line : cells(list)) out.push_back(line.at(index));
        return out;
    }

    std::filesystem::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env;
};

// A project folder made from (relative path, text) pairs below the test's folder.
inline std::filesystem::path make_project(const std::filesystem::path& base,
                                          const std::vector<std::pair<std::string, std::string>>& files) {
    const std::filesystem::path project = base / "project";
    for (const auto& [rel, text] : files) write_file(project / rel, text);
    return project;
}

}  // namespace lingwell::ui::test
