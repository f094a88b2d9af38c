// The review screen: title, filter box, Sort/filter, the findings list and the button row; and
// the refill of the list from the visible findings, keeping the remembered selection.
#include "ui/review_screen.hpp"

#include <vector>

#include <wx/button.h>
#include <wx/stattext.h>

#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/virtual_list.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Builds the review screen and keeps its list filled with the findings that pass the filter.
// show_review_screen creates the widgets, binds their events and ends with a first
// populate_findings, which each change of the filter text runs again. The list holds no texts of
// its own: it asks for a cell by row and column, and finding_cell answers from the finding at that
// row of findings_rows. That vector and the list's row count therefore have to change together,
// and the selection is remembered before a refill and restored after it.
std::string finding_cell(const StringFinding& f, std::size_t column) {
    // The numbers are positions in FINDING_COLUMNS, from 0 for "Use" to 8 for "Warnings", so
    // moving a column means changing both places.
    switch (column) {
        // The one cell whose words come from the interface language; the others show the finding's
        // own data.
        case 0: return f.enabled ? lingwell::_("Yes") : lingwell::_("No");
        case 1: return f.confidence;
        case 2: return f.file_path;
        case 3: return std::to_string(f.line);
        case 4: return f.text;
        // What the output writes in its place.
        case 5: return f.is_plural && !f.plural_replacement.empty() ? f.plural_replacement : f.replacement;
        case 6: return f.context;
        case 7: return f.confidence_reason;
        // Two warnings "a" and "b" read "a; b"; a finding without warnings gives an empty cell.
        case 8: {
            std::string joined;
            for (std::size_t i = 0; i < f.warnings.size(); ++i) {
                if (i > 0) joined += "; ";
                joined += f.warnings[i];
            }
            return joined;
        }
        default: return {};
    }
}

void LingwellFrame::show_review_screen() {
    clear();
    auto* title = new wxStaticText(panel, wxID_ANY, tr("Review strings to translate"));
    filter_box = new FilterBox(panel, tr("Filter by text, file, context, warning, translated, untranslated"));
    set_name(filter_box, tr("Filter strings"));
    sort_filter_btn = new wxButton(panel, wxID_ANY, tr("Sort/filter"));
    set_name(sort_filter_btn, tr("Sort/filter"));
    sort_filter_btn->Bind(wxEVT_BUTTON, &LingwellFrame::on_sort_filter_findings, this);
    // Drawn above the filter box, so reached before it.
    sort_filter_btn->MoveBeforeInTabOrder(filter_box);

    std::vector<VirtualList::Column> columns;
    for (const FindingColumn& column : FINDING_COLUMNS) columns.push_back({tr(column.title), column.width});
    // The new list starts with no findings behind it, and the flag says that rows and list agree,
    // which remember_finding_selection and populate_findings both test.
    findings_rows.clear();
    findings_rows_current = true;
    // The callback looks in findings_rows at each call, so a refill only swaps the vector. Its
    // entries are pointers, which have to stay valid until the next refill.
    findings_list = new VirtualList(panel, columns, [this](std::size_t row, std::size_t column) {
        // A row beyond the fill (the findings changed shape and the refill is on its way).
        if (row >= findings_rows.size()) return wxString();
        return wx(finding_cell(*findings_rows[row], column));
    });
    set_name(findings_list, tr("Strings found"));

    filter_box->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { populate_findings(); });
    findings_list->Bind(EVT_VLIST_CONTEXT_MENU, &LingwellFrame::on_findings_context, this);
    findings_list->Bind(EVT_VLIST_ACTIVATED, &LingwellFrame::on_edit_finding, this);
    findings_list->Bind(EVT_VLIST_SELECTION_CHANGED, &LingwellFrame::on_finding_selection_changed, this);
    findings_list->Bind(EVT_VLIST_FOCUSED, &LingwellFrame::on_finding_focused, this);
    findings_list->Bind(wxEVT_CHAR_HOOK, &LingwellFrame::on_findings_key, this);

    struct Command {
        const char* label;
        int id;
    };
    // The order matters below: the first and the last entry get their handlers by position, the
    // four between them by id.
    const Command commands[] = {
        {N_("Add string"), wxID_ANY},
        {N_("Rescan source"), ID_REVIEW_RESCAN_SOURCE},
        {N_("Preview diff"), ID_REVIEW_PREVIEW_DIFF},
        {N_("Apply generated output"), ID_REVIEW_APPLY_OUTPUT},
        {N_("Languages"), ID_REVIEW_LANGUAGES},
        {"Cancel", wxID_ANY},
    };
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    std::vector<wxButton*> buttons;
    for (const Command& command : commands) {
        auto* button = new wxButton(panel, command.id, tr(command.label));
        set_name(button, button->GetLabel());
        row->Add(button, 0, wxALL, 5);
        buttons.push_back(button);
    }
    // front() is "Add string" and back() is "Cancel". An entry put before the first or after the
    // last would take over that handler.
    buttons.front()->Bind(wxEVT_BUTTON, &LingwellFrame::on_add_finding, this);
    buttons.back()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { show_load_screen(); });

    sizer->Add(title, 0, wxALL, 8);
    sizer->Add(sort_filter_btn, 0, wxALL | wxEXPAND, 8);
    sizer->Add(filter_box, 0, wxALL | wxEXPAND, 8);
    sizer->Add(findings_list, 1, wxALL | wxEXPAND, 8);
    sizer->Add(row, 0, wxALL, 2);
    // Needs both the filter box and the list, so it comes after they are made and bound.
    populate_findings();
    panel->Layout();
    focus_later(sort_filter_btn);
}

void LingwellFrame::populate_findings() {
    if (findings_list == nullptr) return;
    // Has to run before findings_rows is replaced, since selected row numbers are turned into
    // finding keys through the old rows.
    remember_finding_selection();
    std::vector<StringFinding*> visible = visible_findings();
    // Tell the list only what changed when the rows are the same findings as before (a toggle,
    // an edit, a keystroke that keeps every row); anything else rebuilds every row.
    if (findings_rows_current && visible.size() == findings_rows.size() && findings_list->row_count() == visible.size()) {
        // With rows A, B, C and only B touched, this holds 1. An equal number of rows with other
        // findings also comes here: A, D, C in place of A, B, C gives 1 as well.
        std::vector<std::size_t> changed;
        for (std::size_t row = 0; row < visible.size(); ++row)
            if (visible[row] != findings_rows[row] || findings_touched.count(visible[row]) > 0) changed.push_back(row);
        // Moved in before the list is told, because the list reads its cells from findings_rows.
        findings_rows = std::move(visible);
        findings_list->rows_changed(changed);
    } else {
        findings_rows = std::move(visible);
        findings_list->set_row_count(findings_rows.size());
    }
    findings_rows_current = true;
    // Both branches have covered the touched findings by now; keys left here would mark their rows
    // as changed again at the next refill.
    findings_touched.clear();
    // Comes last, as it sets the selection and focus by row numbers of the new fill.
    restore_finding_selection(findings_rows);
}

}  // namespace lingwell::ui
