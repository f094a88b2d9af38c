// The review screen's rescan, diff preview and apply commands, with the two background workers
// that rescan the sources and write the generated project.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <wx/msgdlg.h>

#include "model/project_state.hpp"
#include "output/output.hpp"
#include "platform/environment.hpp"
#include "scanner/scanner.hpp"
#include "text/error.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/dialogs/diff_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/review_screen.hpp"
#include "ui/scan_report.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

std::string current_failure_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

void LingwellFrame::bind_workflow_commands() {
    Bind(wxEVT_BUTTON, &LingwellFrame::on_rescan_source, this, ID_REVIEW_RESCAN_SOURCE);
    Bind(wxEVT_BUTTON, &LingwellFrame::on_preview_diff, this, ID_REVIEW_PREVIEW_DIFF);
    Bind(wxEVT_BUTTON, &LingwellFrame::on_apply_output, this, ID_REVIEW_APPLY_OUTPUT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_languages_screen(); }, ID_REVIEW_LANGUAGES);
}

void LingwellFrame::on_rescan_source(wxCommandEvent&) {
    if (refuse_while_busy()) return;
    if (!state->root_path) {
        wxMessageBox(tr("Load a file or folder first."), tr("No project"), wxOK | wxICON_INFORMATION);
        return;
    }
    const int answer = wxMessageBox(
        tr("Rescan source files now? This replaces the current string findings, but keeps your languages and "
           "translations."),
        tr("Rescan source"), wxYES_NO | wxICON_QUESTION);
    if (answer != wxYES) return;
    // Asked now rather than after the scan: keeping the other window's cache replaces what
    // the rescan would keep.
    if (const CacheSave settled = settle_cache_conflict(); settled != CacheSave::Saved) {
        if (settled == CacheSave::Reloaded) show_review_screen();
        return;
    }

    // What the rescan keeps, taken now: the worker never reads the window's state.
    auto kept = std::make_shared<ProjectState>();
    kept->root_path = state->root_path;
    kept->single_file_mode = state->single_file_mode;
    kept->languages = state->languages;
    kept->current_language_code = state->current_language_code;
    kept->last_output_dir = state->last_output_dir;
    kept->cache_stamp = state->cache_stamp;

    AccessibleGauge* gauge = show_progress_screen(wx("Rescanning source files"), &LingwellFrame::show_review_screen);
    const WidgetRef<wxGauge> gauge_ref = track<wxGauge>(gauge);
    start_operation([this, kept, gauge_ref](BackgroundOperation& op) {
        std::shared_ptr<ProjectState> installed;  // the new state, once the scan has filled it
        try {
            op.set_gauge(gauge_ref, 20);
            scanner::ProjectScanResult scanned = scanner::scan_project(
                *kept->root_path, kept->single_file_mode, false, scanner::host_path_rules(), op.cancel_flag());
            auto fresh = std::make_shared<ProjectState>();
            fresh->root_path = kept->root_path;
            fresh->single_file_mode = kept->single_file_mode;
            fresh->files = std::move(scanned.files);
            fresh->findings = std::move(scanned.findings);
            fresh->languages = std::move(kept->languages);
            fresh->current_language_code = kept->current_language_code;
            fresh->last_output_dir = kept->last_output_dir;
            fresh->cache_stamp = kept->cache_stamp;
            installed = fresh;
            // A rescan cancelled by now keeps the old project, in memory and in the cache.
            if (op.cancelled()) return;
            op.set_gauge(gauge_ref, 100);
            // Saved on the user-interface thread, which can ask when another window saved the
            // cache while the scan ran.
            op.complete([this, fresh, skipped = std::move(scanned.skipped)] {
                state = fresh;
                try {
                    save_review_cache();
                } catch (const std::exception& e) {
                    // The new findings stay in place, unsaved.
                    wxMessageBox(wx(e.what()), tr("Rescan failed"), wxOK | wxICON_ERROR);
                }
                show_skipped_files(skipped);
                show_review_screen();
            });
        } catch (const Cancelled&) {
        } catch (...) {
            const std::string text = current_failure_text();
            op.complete([this, installed, text] {
                // A failed save keeps the new findings in place, unsaved; a failed scan keeps
                // the old project.
                if (installed) state = installed;
                wxMessageBox(wx(text), tr("Rescan failed"), wxOK | wxICON_ERROR);
                show_review_screen();
            });
        }
    });
}

void LingwellFrame::on_preview_diff(wxCommandEvent&) {
    const std::string diff = output::build_full_diff(*state);
    DiffDialog dialog(this, diff);
    dialog.ShowModal();
}

void LingwellFrame::on_apply_output(wxCommandEvent&) {
    if (refuse_while_busy()) return;
    const std::string diff = output::build_full_diff(*state);
    int result = wxID_CANCEL;
    {
        DiffDialog dialog(this, diff, true);
        result = dialog.ShowModal();
    }
    if (result != wxID_OK) return;
    if (const CacheSave settled = settle_cache_conflict(); settled != CacheSave::Saved) {
        if (settled == CacheSave::Reloaded) show_review_screen();
        return;
    }
    if (!settle_edited_catalogs(state->output_dir())) return;

    AccessibleGauge* gauge = show_progress_screen(tr("Writing generated output"), &LingwellFrame::show_review_screen);
    const WidgetRef<wxGauge> gauge_ref = track<wxGauge>(gauge);
    std::shared_ptr<ProjectState> project = state;
    start_operation([this, project, gauge_ref](BackgroundOperation& op) {
        std::vector<catalogs::CatalogProblem> left_out;
        try {
            op.set_gauge(gauge_ref, 20);
            // Once begun, the write runs to its end: a half-written output folder, or one whose
            // backup was taken but not replaced, would be worse than a late one.
            if (op.cancelled()) return;
            const std::filesystem::path output_dir = output::write_generated_project(*project, std::nullopt, &left_out);
            record_written_catalogs(*project, output_dir);
            op.set_gauge(gauge_ref, 100);
            const std::string text = fill_placeholder(lingwell::_("Generated project written to:\n{output_dir}"),
                                                      "{output_dir}", platform::path_to_utf8(output_dir)) +
                                     catalogs::left_out_note(left_out);
            const long icon = left_out.empty() ? wxICON_INFORMATION : wxICON_WARNING;
            op.complete([this, text, icon] {
                mark_saved();
                wxMessageBox(wx(text), wx("Done"), wxOK | icon);
                show_languages_screen();
            });
        } catch (const CacheChangedError&) {
            // The output is written; only its last step, the cache, waits for the user, who
            // is asked here when another window saved it while the output was written.
            record_written_catalogs(*project, *project->last_output_dir);
            const std::string text = fill_placeholder(lingwell::_("Generated project written to:\n{output_dir}"),
                                                      "{output_dir}", platform::path_to_utf8(*project->last_output_dir)) +
                                     catalogs::left_out_note(left_out);
            const long icon = left_out.empty() ? wxICON_INFORMATION : wxICON_WARNING;
            op.complete([this, text, icon] {
                try {
                    save_review_cache();
                } catch (const std::exception& e) {
                    wxMessageBox(wx(e.what()), tr("Save failed"), wxOK | wxICON_ERROR);
                }
                wxMessageBox(wx(text), wx("Done"), wxOK | icon);
                show_languages_screen();
            });
        } catch (...) {
            const std::string text = current_failure_text();
            op.complete([this, text] {
                wxMessageBox(wx(text), tr("Apply failed"), wxOK | wxICON_ERROR);
                show_review_screen();
            });
        }
    });
}

}  // namespace lingwell::ui
