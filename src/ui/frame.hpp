// The main window: it owns the project state and the review list's view state, shows one
// screen at a time on its one panel, and runs the long operations on its one worker thread.
// Each screen's builder and handlers live in a source file of their own (load_screen.cpp,
// progress_screen.cpp, ...); this class keeps the state and the switching.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "model/project_state.hpp"
#include "model/records.hpp"
#include "ui/accessibility.hpp"
#include "ui/background.hpp"
#include "ui/dialogs/po_editor_dialog.hpp"  // AISettingsProvider
#include "ui/widget_ref.hpp"
#include "ui/widgets/command_buttons.hpp"

namespace lingwell::ui {

// Identifies a finding independently of its row: file path, line, column, text.
struct FindingKey {
    std::string file_path;
    std::int64_t line = 0;
    std::int64_t col = 0;
    std::string text;
    auto operator<=>(const FindingKey&) const = default;
};

FindingKey finding_key(const StringFinding& finding);

class LingwellFrame : public wxFrame, public AISettingsProvider {
public:
    LingwellFrame();
    ~LingwellFrame() override;

    // --- State (fields in the order the window creates them) ---
    // The one project state. Workers receive it through the shared pointer; a load or rescan
    // installs a new one on the user-interface thread in its completion.
    std::shared_ptr<ProjectState> state;
    // View state of the review screen; no load, rescan or screen switch resets it.
    std::optional<FindingKey> last_finding_key;
    std::set<FindingKey> finding_selection_keys;
    std::string finding_enabled_filter = "All";
    std::string finding_confidence_filter = "All";
    std::string finding_sort_mode = "File order";
    wxPanel* panel = nullptr;
    wxBoxSizer* sizer = nullptr;

    // Screens that keep fields for their controls declare them here, next to their builders;
    // each builder sets them anew after `clear`, so they are never used while stale.

    // --- Screen helpers ---
    // Removes the current screen: every item of `sizer` is detached and its windows (nested
    // rows included) destroyed; the panel and `sizer` stay.
    void clear();
    // Moves keyboard focus to `widget` once the event loop runs again; dropped when the widget
    // is destroyed before.
    void focus_later(wxWindow* widget);
    // Lays out a list screen: `title`, `filter` and `list` over a row of `commands` and a Back
    // button that calls `back`; then fills the list with `populate` and focuses `filter`.
    void lay_out_list_screen(wxWindow* title, wxWindow* filter, wxWindow* list,
                             std::span<const CommandButton<LingwellFrame>> commands,
                             void (LingwellFrame::*populate)(), void (LingwellFrame::*back)());

    // --- Screens (one source file each) ---
    void show_load_screen();                                 // load_screen.cpp
    // progress_screen.cpp. Its Cancel stops the running operation and shows `back`, the screen
    // the operation was started from.
    AccessibleGauge* show_progress_screen(const wxString& title,
                                          void (LingwellFrame::*back)() = &LingwellFrame::show_load_screen);

    // --- Load screen commands ---
    void on_load_file(wxCommandEvent& event);       // project_loading.cpp
    void on_load_folder(wxCommandEvent& event);     // project_loading.cpp
    void on_restore_backup(wxCommandEvent& event);  // project_loading.cpp
    void on_edit_po_file(wxCommandEvent& event);    // catalog_file.cpp

    // --- Background operations ---
    // True from the start of an operation until its completion has begun to run (also after
    // Cancel on the progress screen).
    bool operation_running() const { return operation_running_; }
    // For the commands that start an operation or must not run beside one (load, restore,
    // rescan, apply, AI run): true, after telling the user, when an operation is still running.
    // A cancelled one is given a moment to end first.
    bool refuse_while_busy();
    // Starts `work` on the window's worker thread and returns at once. The caller has shown
    // the progress screen. Refused (false) while another operation is running. A failure that
    // `work` does not catch goes to standard error only.
    bool start_operation(std::function<void(BackgroundOperation&)> work);

    // Stops the running operation: it stops at its next check (the HTTPS exchange in flight is
    // aborted, a scan stops between files), saves nothing, and nothing it posts is shown.
    void cancel_operation();

    // Deferred call on the user-interface thread with the failure rule of every handler: an
    // uncaught failure ends the call only (its text to standard error). Dropped once the
    // window is closing.
    void post(std::function<void()> fn);

    // Tickets for controls that a worker refers to (see WidgetRef); user-interface thread only.
    template <class T>
    WidgetRef<T> track(T* widget) {
        return WidgetRef<T>{track_window(widget)};
    }
    template <class T>
    T* resolve(WidgetRef<T> ref) {
        return dynamic_cast<T*>(resolve_window(ref.ticket));
    }

    // --- Project loading (project_loading.cpp) ---
    // The load road shared by the two load commands: its questions, then the load worker.
    void load_root(const std::filesystem::path& path, bool single_file_mode);

    // --- Review screen (review_*.cpp) ---
    // Controls of the review screen (review_screen.cpp), set anew each time it is built.
    class FilterBox* filter_box = nullptr;
    wxButton* sort_filter_btn = nullptr;
    class VirtualList* findings_list = nullptr;
    // The findings the list's rows show, in row order, as the last fill computed them;
    // findings_rows_current is false while the findings list has changed shape since then.
    std::vector<StringFinding*> findings_rows;
    bool findings_rows_current = false;
    // Findings that a command changed in place since the last fill (their rows are redrawn).
    std::set<const StringFinding*> findings_touched;

    void show_review_screen();
    void populate_findings();
    // Filter and sort (review_filter.cpp).
    bool finding_matches_filter(const StringFinding& finding, std::string_view query) const;
    std::vector<StringFinding*> visible_findings();
    void on_sort_filter_findings(wxCommandEvent& event);
    // Selection memory (review_selection.cpp).
    std::vector<long> selected_finding_indexes() const;
    void remember_finding_selection();
    void restore_finding_selection(const std::vector<StringFinding*>& visible);
    std::vector<StringFinding*> selected_findings();
    StringFinding* selected_finding();
    // List events, pop-up menu and keys (review_events.cpp).
    void on_finding_selection_changed(wxCommandEvent& event);
    void on_finding_focused(wxCommandEvent& event);
    void on_findings_context(wxCommandEvent& event);
    void on_findings_key(wxKeyEvent& event);
    // Source context view (review_context.cpp).
    std::string source_context_for_finding(const StringFinding& finding, int radius = 1) const;
    void on_view_source_context(wxCommandEvent& event);
    // Finding actions (review_actions.cpp).
    void set_selected_findings_enabled(bool enabled, bool prompt_for_matching = false);
    void on_enable_finding(wxCommandEvent& event);
    void on_disable_finding(wxCommandEvent& event);
    void on_toggle_finding(wxCommandEvent& event);
    void on_edit_finding(wxCommandEvent& event);
    void on_delete_finding(wxCommandEvent& event);
    void on_toggle_plural(wxCommandEvent& event);
    void on_add_finding(wxCommandEvent& event);
    // Matching-findings prompt (review_matching.cpp).
    std::vector<StringFinding*> matching_findings_for_texts(const std::set<std::string>& texts,
                                                            const std::set<std::int64_t>& excluded_ids,
                                                            std::optional<bool> enabled = std::nullopt);
    void maybe_enable_matching_findings(const std::vector<StringFinding*>& selected);

    // --- Rescan, diff and apply (rescan_apply.cpp) ---
    // Binds the review screen's buttons for the commands of the later screens (they reach the
    // window by their ids); called once by the constructor.
    void bind_workflow_commands();
    void on_rescan_source(wxCommandEvent& event);
    void on_preview_diff(wxCommandEvent& event);
    void on_apply_output(wxCommandEvent& event);

    // --- Languages screen (languages_screen.cpp) ---
    class FilterBox* lang_filter_box = nullptr;
    class VirtualList* lang_list = nullptr;
    std::vector<std::string> language_rows;  // codes of the rows, as the last fill listed them
    void show_languages_screen();
    std::vector<Language*> visible_languages();
    void populate_languages();
    void show_language_row(const std::string& code);
    Language* selected_language();

    // --- Language actions (language_actions.cpp) ---
    void on_add_language(wxCommandEvent& event);
    void on_open_language(wxCommandEvent& event);
    void on_rename_language(wxCommandEvent& event);
    void on_delete_language(wxCommandEvent& event);
    void on_import_po(wxCommandEvent& event);
    void on_language_context(wxCommandEvent& event);

    // --- Translation screen (translation_screen.cpp) ---
    struct TranslationRow {
        std::string text;
        std::string translation;
        std::string context;
        std::vector<std::string> warnings;
    };
    class FilterBox* translation_filter_box = nullptr;
    class VirtualList* translation_list = nullptr;
    std::vector<TranslationRow> translation_rows;  // the rows of the last fill
    void show_translation_screen();
    std::vector<TranslationRow> visible_translation_rows();
    std::vector<std::string> visible_translation_strings();
    void populate_translations();
    std::optional<std::string> selected_english_text();
    void on_edit_translation(wxCommandEvent& event);

    // --- AI settings commands (ai_settings_commands.cpp) ---
    void on_ai_settings(wxCommandEvent& event) override;
    std::optional<Settings> ensure_ai_settings() override;

    // --- AI translation run (ai_run.cpp) ---
    void on_ai_translate(wxCommandEvent& event);
    // What an AI run brought back: translations, and the forms of plural texts.
    struct AIRunResult {
        OrderedMap<std::string> translations;
        OrderedMap<std::vector<std::string>> plural_translations;
    };
    // Stores it into the language `code`, if it still exists; plural forms fill empty forms only.
    void take_ai_translations(const std::string& code, const AIRunResult& result);

    // --- Save project (save_project.cpp) ---
    void on_save_project(wxCommandEvent& event);

    // --- Unsaved review work (unsaved_changes.cpp) ---
    // Takes the findings and languages as the review cache now holds them (after a load or a
    // save); the unsaved-work question compares against them.
    void mark_saved();
    bool has_unsaved_changes() const;
    // Asks whether to save unsaved findings and translations before the window closes or
    // another project replaces this one; false when the user chose Cancel or the save failed
    // (the window stays as it is).
    bool confirm_unsaved_work();

    // --- Review cache changed by another window (unsaved_changes.cpp) ---
    enum class CacheSave { Saved, Reloaded, Cancelled };
    // Saves the review cache on this thread and takes the saved state (mark_saved). When
    // another window or program changed the file since this window read or wrote it, asks
    // first: keep theirs (the window loads the saved cache and drops its own changes; nothing
    // is written), overwrite it, or cancel. A failed write throws, as the state's save does.
    CacheSave save_review_cache();
    // For the commands that save on a worker (apply): asks the same question before the work
    // starts, when the file changed. Saved here means go on (the worker's save will write).
    CacheSave settle_cache_conflict();

    // --- Catalogs edited since Lingwell wrote them (catalog_guard.cpp) ---
    // Before Apply or Save rewrites the language catalogs in `output_dir`: when one that Lingwell
    // wrote was changed since (in the catalog editor or by hand), names them and asks: import
    // their translations into the project first (the PO import), overwrite them, or cancel.
    // False on Cancel, or when an import failed (then nothing is written).
    bool settle_edited_catalogs(const std::filesystem::path& output_dir);

private:
    friend class BackgroundOperation;

    void on_close(wxCloseEvent& event);
    void join_worker();
    void finish_operation(std::uint64_t serial);
    std::uint64_t track_window(wxWindow* widget);
    wxWindow* resolve_window(std::uint64_t ticket);

    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> abandoned_ = std::make_shared<std::atomic<bool>>(false);
    // The running operation's own cancel flag; a fresh one for each operation.
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    // Set by the running operation's thread as its last step.
    std::shared_ptr<std::atomic<bool>> worker_done_ = std::make_shared<std::atomic<bool>>(true);
    // The screen the progress screen's operation was started from.
    void (LingwellFrame::*progress_back_)() = &LingwellFrame::show_load_screen;
    std::vector<StringFinding> saved_findings_;
    OrderedMap<Language> saved_languages_;
    bool operation_running_ = false;
    std::uint64_t operation_serial_ = 0;
    std::uint64_t next_ticket_ = 1;
    std::unordered_map<std::uint64_t, wxWeakRef<wxWindow>> tracked_;
};

// How many plural forms a catalog of the language `code` has: its Plural-Forms rule's count
// where one is known, two otherwise.
std::size_t plural_form_count(std::string_view code);
// The plural text of each singular that an enabled plural finding gives, the first one met.
OrderedMap<std::string> plural_texts_by_singular(const std::vector<StringFinding>& findings);
// The plural forms stored for `english`, as the catalog writers read them: the list when there
// is one, else the singular translation followed by empty forms; at least `count` forms.
std::vector<std::string> stored_forms(const Language& language, const std::string& english, std::size_t count);

// Takes the language catalogs of `output_dir` as they are now as written by Lingwell (after an
// Apply or a Save wrote them); any thread. A failure goes to standard error only: the next
// write then asks nothing about these files.
void record_written_catalogs(const ProjectState& state, const std::filesystem::path& output_dir) noexcept;

// Runs `fn` and reports any failure it raises on standard error, as the event loop does for
// handlers; for posted calls and worker bodies.
void run_contained(const std::function<void()>& fn) noexcept;

}  // namespace lingwell::ui
