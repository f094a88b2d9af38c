// Loading a Python file or project folder (its two questions, then the load worker behind the
// progress screen), and restoring the latest generated backup.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "model/project_state.hpp"
#include "output/output.hpp"
#include "platform/environment.hpp"
#include "scanner/scanner.hpp"
#include "text/error.hpp"
#include "text/utf8.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/scan_report.hpp"
#include "ui/widgets/chooser_folder.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

// The choices the load road hands to its worker.
struct LoadRequest {
    std::filesystem::path path;
    bool single_file_mode = true;
    bool wrapped_only = false;
    bool use_cache = false;
    // A review cache exists and the user chose to rescan: its languages, current language and
    // last output folder carry over into the scanned project.
    bool keep_cache_languages = false;
};

// Yes/No/Cancel question with no parent; wxYES, wxNO or wxCANCEL. `default_button` is
// wxYES_DEFAULT or wxNO_DEFAULT: the answer Enter gives.
int ask(const char* text, const char* caption, long default_button = wxYES_DEFAULT) {
    return wxMessageBox(tr(text), tr(caption), wxYES_NO | wxCANCEL | default_button | wxICON_QUESTION);
}

// The load worker's body, on its own thread: fills `fresh` from the cache or a scan, which
// stops between files once `cancel` is set. Returns the sources the scan left out.
std::vector<scanner::SkippedFile> load_into(ProjectState& fresh, const LoadRequest& request, CancelFlag cancel) {
    if (request.use_cache) {
        if (!fresh.load_for_root(request.path, request.single_file_mode))
            throw Error(lingwell::_("The saved review cache could not be loaded. Try rescanning the source files."));
        return {};
    }
    fresh.root_path = request.path;
    fresh.single_file_mode = request.single_file_mode;
    // The cache as it is now is the one this project knows: a later save asks only when
    // another window writes it after this point.
    fresh.remember_cache_on_disk();
    if (request.keep_cache_languages) {
        // Without this a rescan-on-load would start with no languages, and the next save would
        // overwrite every translation in the cache. A cache that fails here fails the load: it
        // was readable when the user was asked, and dropping its languages silently loses them.
        ProjectState cached;
        if (cached.load_for_root(request.path, request.single_file_mode)) {
            fresh.languages = std::move(cached.languages);
            fresh.current_language_code = std::move(cached.current_language_code);
            fresh.last_output_dir = std::move(cached.last_output_dir);
            fresh.cache_stamp = cached.cache_stamp;  // the bytes those languages came from
        }
    }
    scanner::ProjectScanResult scanned =
        scanner::scan_project(request.path, request.single_file_mode, request.wrapped_only,
                              scanner::host_path_rules(), cancel);
    fresh.files = std::move(scanned.files);
    fresh.findings = std::move(scanned.findings);
    return std::move(scanned.skipped);
}

// Reads the saved cache once before any question, so that one which cannot be used is
// reported first, with its reason, and copied aside (load_for_root does that) before a later
// save could replace it. false when the user stops the load; `damaged` tells whether the load
// goes on without the cache.
bool report_damaged_cache(const std::filesystem::path& path, bool single_file_mode, bool& damaged) {
    damaged = false;
    std::string reason;
    try {
        ProjectState probe;
        probe.load_for_root(path, single_file_mode);
        return true;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    damaged = true;
    const int answer = wxMessageBox(
        wx(fill_placeholder(lingwell::_("The saved review cache of this project cannot be read, so its review "
                                        "decisions, languages and translations cannot be loaded.\n\n{reason}\n\n"
                                        "OK: scan the source files without them.\nCancel: stop loading."),
                            "{reason}", reason)),
        tr("Saved review cache cannot be read"), wxOK | wxCANCEL | wxICON_WARNING);
    return answer == wxOK;
}

// Whether a source of the project holds the bootstrap block that Lingwell itself inserts: only
// then are its gettext calls likely Lingwell's own, applied before, so that extracting the
// wrapped strings alone is the answer Enter should give. A project that merely uses gettext
// itself has texts of its own still to be found.
bool sources_hold_lingwell_bootstrap(const std::filesystem::path& path, bool single_file_mode) {
    for (const std::filesystem::path& file : scanner::iter_python_files(path, single_file_mode)) {
        try {
            if (output::has_existing_bootstrap_block(scanner::read_source_text(file))) return true;
        } catch (const std::exception&) {
            // A file that cannot be read says nothing either way.
        }
    }
    return false;
}

std::string failure_text(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

// The load and restore commands start nothing while an operation (a cancelled one too) is
// still running: refuse_while_busy tells the user. A load asks first about review work not yet
// saved, since the new project replaces it (even a load that fails).
void LingwellFrame::on_load_file(wxCommandEvent&) {
    if (refuse_while_busy() || !confirm_unsaved_work()) return;
    wxFileDialog chooser(this, tr("Choose a Python file"), chooser_start_folder(), wxString(),
                         tr("Python files (*.py)|*.py|All files (*.*)|*.*"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    accept_typed_paths(&chooser);
    if (chooser.ShowModal() != wxID_OK) return;
    remember_chooser_folder(chooser.GetPath(), false);
    load_root(platform::path_from_utf8(utf8(chooser.GetPath())), true);
}

void LingwellFrame::on_load_folder(wxCommandEvent&) {
    if (refuse_while_busy() || !confirm_unsaved_work()) return;
    wxDirDialog chooser(this, tr("Choose a project folder"), chooser_start_folder(),
                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    accept_typed_paths(&chooser);
    if (chooser.ShowModal() != wxID_OK) return;
    remember_chooser_folder(chooser.GetPath(), true);
    load_root(platform::path_from_utf8(utf8(chooser.GetPath())), false);
}

void LingwellFrame::load_root(const std::filesystem::path& path, bool single_file_mode) {
    // The review cache, the output folder and every message name the project by its path, as
    // UTF-8: a path that is no UTF-8 would fail the first save, after the user's work.
    if (const std::string text = platform::path_to_utf8(path); !text::is_valid_utf8(text)) {
        wxMessageBox(wx(fill_placeholder(lingwell::_("This project cannot be loaded: its path is not valid UTF-8, so "
                                                     "the review cache cannot store it.\n\n{path}\n\nRename the file or "
                                                     "folder to a UTF-8 name, then load it again."),
                                         "{path}", scanner::shown_path_text(text))),
                     tr("Load failed"), wxOK | wxICON_ERROR);
        return;
    }
    LoadRequest request{path, single_file_mode};
    try {
        output::check_project_root(path);
        ProjectState earlier;
        earlier.root_path = path;
        earlier.single_file_mode = single_file_mode;
        if (const auto notice = output::interrupted_apply_notice(earlier))
            wxMessageBox(wx(*notice), tr("Apply did not finish"), wxOK | wxICON_WARNING);
    } catch (const std::exception& refused) {
        wxMessageBox(wx(refused.what()), tr("Load failed"), wxOK | wxICON_ERROR);
        return;
    }
    bool cache_damaged = false;
    if (!report_damaged_cache(path, single_file_mode, cache_damaged)) return;
    ProjectState cache_probe;
    cache_probe.root_path = path;
    cache_probe.single_file_mode = single_file_mode;
    const std::optional<std::filesystem::path> cache_file = cache_probe.existing_cache_path();
    const bool has_cache = !cache_damaged && cache_file;
    if (has_cache) {
        const int answer = ask(
            "A saved Lingwell review cache exists for this project.\n\n"
            "Yes: rescan source files now.\nNo: use the saved review cache.\nCancel: stop loading.",
            N_("Saved review cache found"), wxNO_DEFAULT);
        if (answer == wxCANCEL) return;
        request.use_cache = answer == wxNO;
        request.keep_cache_languages = answer == wxYES;
    }

    // Asked only for a scan: a load from the cache has no use for the answer.
    if (!request.use_cache) {
        try {
            if (scanner::source_has_wrapped_gettext(path, single_file_mode)) {
                const long enter = sources_hold_lingwell_bootstrap(path, single_file_mode) ? wxYES_DEFAULT : wxNO_DEFAULT;
                const int answer = ask(
                    "I detect you have already got wrapped gettext strings. How do you want to load this project?\n\n"
                    "Yes: diff already applied; extract wrapped strings only for POT/PO work.\n"
                    "No: normal scan; look for additional unwrapped strings too.\nCancel: stop loading.",
                    N_("Wrapped strings detected"), enter);
                if (answer == wxCANCEL) return;
                request.wrapped_only = answer == wxYES;
            }
        } catch (const std::exception&) {
            request.wrapped_only = false;
        }
    }

    AccessibleGauge* gauge =
        show_progress_screen(request.use_cache ? tr("Loading saved cache") : tr("Scanning for strings"));
    const WidgetRef<wxGauge> gauge_ref = track<wxGauge>(gauge);
    start_operation([this, request, gauge_ref](BackgroundOperation& op) {
        auto fresh = std::make_shared<ProjectState>();
        std::exception_ptr failure;
        std::vector<scanner::SkippedFile> skipped;
        try {
            op.set_gauge(gauge_ref, 10);
            skipped = load_into(*fresh, request, op.cancel_flag());
            op.set_gauge(gauge_ref, 100);
        } catch (...) {
            failure = std::current_exception();
        }
        // The new project replaces the old one whatever the outcome, as far as it was filled;
        // the window takes it up in the completion, once the worker is done with it.
        std::string text = failure ? failure_text(failure) : std::string();
        op.complete([this, fresh, failed = static_cast<bool>(failure), text, skipped = std::move(skipped)] {
            state = fresh;
            // Nothing of a new project is the user's work yet, whatever the outcome.
            mark_saved();
            if (!failed) {
                show_skipped_files(skipped);
                show_review_screen();
                return;
            }
            wxMessageBox(wx(text), tr("Load failed"), wxOK | wxICON_ERROR);
            show_load_screen();
        });
    });
}

void LingwellFrame::on_restore_backup(wxCommandEvent&) {
    if (refuse_while_busy()) return;
    if (!state->root_path) {
        wxMessageBox(tr("Load a file or folder first, then restore its latest generated backup."), tr("No project"),
                     wxOK | wxICON_INFORMATION);
        return;
    }
    std::optional<std::filesystem::path> restored;
    try {
        restored = output::restore_latest_backup(*state);
    } catch (const std::exception& e) {
        // Not silent: the output may now be partly restored, and the user has to know.
        wxMessageBox(wx(e.what()), tr("Restore failed"), wxOK | wxICON_ERROR);
        return;
    }
    if (restored) {
        wxMessageBox(wx(fill_placeholder(lingwell::_("Restored backup:\n{restored}"), "{restored}",
                                         platform::path_to_utf8(*restored))),
                     tr("Restored"), wxOK | wxICON_INFORMATION);
    } else {
        wxMessageBox(tr("No generated backup found."), tr("Nothing to restore"), wxOK | wxICON_INFORMATION);
    }
}

}  // namespace lingwell::ui
