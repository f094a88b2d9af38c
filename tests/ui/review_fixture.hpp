// The main window over a copy of the fixture project, for the loading and review tests: a
// modal hook that answers message boxes and choosers as a user would (and records them), and
// helpers that reach the review screen's controls and rows.
#pragma once

#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/weakref.h>

#include "frame_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui::test {

// Answers the window's modal dialogs: message boxes from `answers` (then `default_answer`),
// file and folder choosers with `chooser_path` (Cancel when it is empty), and any other dialog
// through `drive`, which runs inside that dialog's modal loop and must end it.
class ModalScript : public wxModalDialogHook {
public:
    ModalScript() { Register(); }
    ~ModalScript() override { Unregister(); }

    std::deque<int> answers;
    int default_answer = wxID_OK;
    std::string chooser_path;
    std::vector<std::string> chooser_titles;
    std::vector<ShownBox> boxes;
    std::function<void(wxDialog&)> drive;
    int other_dialogs = 0;

    std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (const ShownBox& box : boxes) out.push_back(box.caption);
        return out;
    }

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back({utf8(box->GetCaption()), utf8(box->GetMessage()), box->GetMessageDialogStyle()});
            if (answers.empty()) return default_answer;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (dynamic_cast<wxFileDialog*>(dialog) != nullptr || dynamic_cast<wxDirDialog*>(dialog) != nullptr) {
            // The native chooser passes through the hook twice (its own and the base dialog's).
            if (dialog == last_chooser_) return wxID_NONE;
            last_chooser_ = dialog;
            auto* dir = dynamic_cast<wxDirDialog*>(dialog);
            auto* file = dynamic_cast<wxFileDialog*>(dialog);
            chooser_titles.push_back(utf8(dir != nullptr ? dir->GetMessage() : file->GetMessage()));
            const int answer = chooser_path.empty() ? static_cast<int>(wxID_CANCEL) : accept_in_chooser(dialog, chooser_path);
            // Answered without showing: no second pass comes, and a later chooser may reuse the address.
            if (answer != wxID_NONE) last_chooser_ = nullptr;
            return answer;
        }
        ++other_dialogs;
        {
            wxWeakRef<wxDialog> ref(dialog);
            // A dialog nobody expected is closed, so the test fails instead of hanging.
            std::function<void(wxDialog&)> driver = drive ? drive : [](wxDialog& unexpected) {
                ADD_FAILURE() << "unexpected dialog: " << utf8(unexpected.GetTitle());
                unexpected.EndModal(wxID_CANCEL);
            };
            wxTheApp->CallAfter([ref, driver] {
                if (!ref) return;
                wait_until([&] { return ref && ref->IsShown(); });
                settle(std::chrono::milliseconds(50));
                if (ref) driver(*ref);
                if (ref && ref->IsModal()) {
                    ADD_FAILURE() << "dialog still open after it was driven";
                    ref->EndModal(wxID_ABORT);
                }
            });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    wxDialog* last_chooser_ = nullptr;
};

// A fresh copy of tests/ui/fixtures/review_project/<name> (so each test has its own review
// cache), removed at the end.
class ProjectCopy {
public:
    explicit ProjectCopy(const std::string& name) {
        static std::atomic<int> serial{0};
        root_ = std::filesystem::temp_directory_path() /
                ("lingwell-review-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)) / name;
        // A folder of this name left by an earlier run that ended early (its process id taken
        // again since) is stale: the copy starts afresh.
        std::error_code stale;
        std::filesystem::remove_all(root_.parent_path(), stale);
        std::filesystem::create_directories(root_.parent_path());
        std::filesystem::copy(std::filesystem::path(LINGWELL_SOURCE_DIR) / "tests/ui/fixtures/review_project" / name,
                              root_, std::filesystem::copy_options::recursive);
    }
    ~ProjectCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(root_.parent_path(), ignored);
    }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

class ReviewTest : public FrameFixture {
protected:
    void SetUp() override {
        show_frame();
        wait_until([this] { return has_focus(button_labelled(*frame, "Load Python file")); });
    }
    void TearDown() override { close_frame(); }

    // The review screen's list when it is the shown screen (the member outlives its control).
    bool on_review_screen() {
        for (wxWindow* child : frame->panel->GetChildren())
            if (child == frame->findings_list && alive(child)) return true;
        return false;
    }
    bool on_load_screen() { return button_labelled(*frame, "Load Python file") != nullptr; }

    // Loads `root` through "Load project folder" with the questions answered from `answers`.
    void load_folder(const std::filesystem::path& root, ModalScript& script, std::deque<int> answers = {}) {
        script.chooser_path = root.string();
        script.answers = std::move(answers);
        click(button_labelled(*frame, "Load project folder"));
        ASSERT_TRUE(wait_until([&] { return !frame->operation_running() && (on_review_screen() || on_load_screen()); }));
        script.chooser_path.clear();
        settle(std::chrono::milliseconds(50));
    }

    wxDataViewVirtualListModel& model() {
        return *static_cast<wxDataViewVirtualListModel*>(frame->findings_list->GetModel());
    }

    // The texts of one column's cells as the list shows them, in row order.
    std::vector<std::string> column(std::size_t index) {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < frame->findings_list->row_count(); ++row) {
            wxVariant value;
            model().GetValueByRow(value, static_cast<unsigned>(row), static_cast<unsigned>(index));
            out.push_back(utf8(value.GetString()));
        }
        return out;
    }

    // Clicks a row of the findings list; with wxMOD_CONTROL the row is added to the selection.
    void click_row(std::size_t row, int modifiers = wxMOD_NONE) {
        VirtualList* list = frame->findings_list;
        const wxDataViewItem item = model().GetItem(static_cast<unsigned>(row));
        list->EnsureVisible(item);
        settle(std::chrono::milliseconds(50));
        const wxRect rect = list->GetItemRect(item, list->GetColumn(4));
        const wxPoint at = list->ClientToScreen(rect.GetPosition() + wxPoint(10, rect.GetHeight() / 2));
        wxUIActionSimulator sim;
        sim.MouseMove(at);
        settle(std::chrono::milliseconds(30));
        if (modifiers & wxMOD_CONTROL) sim.KeyDown(WXK_CONTROL);
        sim.MouseClick();
        if (modifiers & wxMOD_CONTROL) sim.KeyUp(WXK_CONTROL);
        settle(std::chrono::milliseconds(80));
    }

    std::vector<std::size_t> selected_rows() { return frame->findings_list->selected_rows(); }
};

}  // namespace lingwell::ui::test

namespace lingwell::ui::test {

// Every descendant of `root` of type T that is shown, in creation order.
template <class T>
std::vector<T*> find_all(wxWindow* root) {
    std::vector<T*> out;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (!alive(child)) continue;
            if (auto* typed = dynamic_cast<T*>(child)) out.push_back(typed);
            walk(child);
        }
    };
    walk(root);
    return out;
}

inline void click_button_id(wxWindow& dialog, int id) {
    for (wxButton* button : find_all<wxButton>(&dialog))
        if (button->GetId() == id) {
            click(button);
            return;
        }
    ADD_FAILURE() << "no button with id " << id;
}

// A finding built for a table: the fields the view looks at.
inline StringFinding make_finding(std::int64_t id, std::string file, std::int64_t line, std::string text,
                                  std::string confidence = "High", bool enabled = true) {
    StringFinding f{id, std::move(file), std::move(text), line, 4, line, 20, ""};
    f.replacement = "_(\"" + f.text + "\")";
    f.confidence = std::move(confidence);
    f.enabled = enabled;
    return f;
}

}  // namespace lingwell::ui::test
