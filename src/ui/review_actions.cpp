// The review screen's commands that change findings: enable, disable, toggle use, edit, delete,
// toggle plural and add by hand. Each changes the findings in memory and refills the list.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/i18n.hpp"
#include "scanner/scanner.hpp"
#include "ui/dialogs/edit_finding_dialog.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/virtual_list.hpp"

namespace lingwell::ui {

namespace {

// Whether the plural text and plural replacement are both no longer what the tool suggested
// for the text (the text and "s", or the scanner's own proposal): the user has reviewed them.
bool plural_fields_edited(const StringFinding& f) {
    std::vector<std::string> suggested{f.text + "s"};
    if (const std::optional<std::string> proposal = scanner::maybe_plural_pair(f.text)) suggested.push_back(*proposal);
    for (const std::string& plural : suggested) {
        if (f.plural_text == plural) return false;
        // The suggested call, whatever its count expression and format arguments.
        std::string call = scanner::ngettext_replacement(f.text, plural, "");
        call.pop_back();  // ")"
        if (f.plural_replacement.rfind(call, 0) == 0) return false;
    }
    return true;
}

// The finding's warnings after an edit: the plural warning asks for a review of the ngettext
// suggestion, so it goes once both plural fields have been edited.
std::vector<std::string> warnings_after_edit(const StringFinding& f) {
    std::vector<std::string> warnings = scanner::validate_finding(f);
    if (f.is_plural && plural_fields_edited(f)) {
        const std::string plural_warning = lingwell::_("plural candidate; review ngettext suggestion");
        warnings.erase(std::remove(warnings.begin(), warnings.end(), plural_warning), warnings.end());
    }
    return warnings;
}

// After the edit dialog: a replacement that still is the plain call on the old text follows
// the new text, so the list shows (and the output writes) what the user typed.
void follow_text(StringFinding& f, const std::string& old_text, const std::string& old_replacement) {
    if (f.text != old_text && f.replacement == old_replacement &&
        old_replacement == scanner::gettext_replacement(old_text))
        f.replacement = scanner::gettext_replacement(f.text);
}

}  // namespace

void LingwellFrame::set_selected_findings_enabled(bool enabled, bool prompt_for_matching) {
    const std::vector<StringFinding*> selected = selected_findings();
    if (selected.empty()) return;
    std::vector<StringFinding*> changed;
    for (StringFinding* f : selected) {
        if (f->enabled == enabled) continue;
        f->enabled = enabled;
        findings_touched.insert(f);
        changed.push_back(f);
    }
    if (enabled && prompt_for_matching && !changed.empty()) maybe_enable_matching_findings(changed);
    populate_findings();
}

void LingwellFrame::on_enable_finding(wxCommandEvent&) { set_selected_findings_enabled(true, true); }

void LingwellFrame::on_disable_finding(wxCommandEvent&) { set_selected_findings_enabled(false, false); }

void LingwellFrame::on_toggle_finding(wxCommandEvent&) {
    const std::vector<StringFinding*> selected = selected_findings();
    if (selected.empty()) return;
    std::vector<StringFinding*> now_enabled;
    for (StringFinding* f : selected) {
        f->enabled = !f->enabled;
        findings_touched.insert(f);
        if (f->enabled) now_enabled.push_back(f);
    }
    if (!now_enabled.empty()) maybe_enable_matching_findings(now_enabled);
    populate_findings();
}

void LingwellFrame::on_edit_finding(wxCommandEvent&) {
    StringFinding* finding = selected_finding();
    if (finding == nullptr) return;
    EditFindingDialog dialog(this, *finding);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string old_text = finding->text, old_replacement = finding->replacement;
    dialog.apply_to(*finding);
    follow_text(*finding, old_text, old_replacement);
    finding->warnings = warnings_after_edit(*finding);
    findings_touched.insert(finding);
    // The edit may change the text and with it the finding's key: the row stays the user's
    // place under its new key.
    last_finding_key = finding_key(*finding);
    finding_selection_keys = {*last_finding_key};
    populate_findings();
    if (findings_list != nullptr) findings_list->SetFocus();
}

void LingwellFrame::on_delete_finding(wxCommandEvent&) {
    const std::vector<StringFinding*> selected = selected_findings();
    if (selected.empty()) return;
    // The user's place after the delete: the row that follows the first deleted one, or the
    // last row when the deleted ones ended the list.
    std::size_t place = 0;
    while (place < findings_rows.size() && findings_rows[place] != selected.front()) ++place;
    finding_selection_keys.clear();
    last_finding_key.reset();
    // The rows point into the findings list, which is about to change shape.
    findings_rows.clear();
    findings_rows_current = false;
    // Sorted addresses keep a large selection's removal linear.
    std::vector<const StringFinding*> doomed(selected.begin(), selected.end());
    std::sort(doomed.begin(), doomed.end());
    std::vector<StringFinding>& findings = state->findings;
    findings.erase(std::remove_if(findings.begin(), findings.end(),
                                  [&doomed](const StringFinding& f) {
                                      return std::binary_search(doomed.begin(), doomed.end(), &f);
                                  }),
                   findings.end());
    populate_findings();
    if (findings_list != nullptr && !findings_rows.empty()) {
        findings_list->select_row(place);
        remember_finding_selection();
        findings_list->SetFocus();
    }
}

void LingwellFrame::on_toggle_plural(wxCommandEvent&) {
    const std::vector<StringFinding*> selected = selected_findings();
    if (selected.empty()) return;
    for (StringFinding* f : selected) {
        f->is_plural = !f->is_plural;
        findings_touched.insert(f);
        if (f->is_plural && f->plural_text.empty()) {
            f->plural_text = f->text + "s";
            f->plural_replacement = scanner::ngettext_replacement(f->text, f->plural_text);
        }
        f->warnings = warnings_after_edit(*f);
    }
    populate_findings();
}

void LingwellFrame::on_add_finding(wxCommandEvent&) {
    const std::string first_file = state->files.empty() ? std::string() : state->files.begin()->first;
    std::int64_t largest_id = 0;
    for (const StringFinding& f : state->findings) largest_id = std::max(largest_id, f.id);
    StringFinding finding{largest_id + 1, first_file, "", 1, 0, 1, 0, "_(\"\")", true, "manual", "manual"};
    finding.confidence = "High";
    finding.confidence_reason = lingwell::_("manual entry");
    EditFindingDialog dialog(this, finding);
    if (dialog.ShowModal() != wxID_OK) return;
    dialog.apply_to(finding);
    follow_text(finding, "", "_(\"\")");
    finding.warnings = warnings_after_edit(finding);
    // Appending may move every finding; the memory is current, the rows are not.
    findings_rows.clear();
    findings_rows_current = false;
    state->findings.push_back(std::move(finding));
    populate_findings();
}

}  // namespace lingwell::ui
