// The review list's selection memory: which findings were selected and which had the focus,
// by finding key, so a refill (which rebuilds every row) keeps the user's place.
#include <algorithm>
#include <utility>

#include "ui/frame.hpp"
#include "ui/widgets/virtual_list.hpp"

namespace lingwell::ui {

std::vector<long> LingwellFrame::selected_finding_indexes() const {
    std::vector<long> indexes;
    if (findings_list == nullptr) return indexes;
    for (std::size_t row : findings_list->selected_rows()) indexes.push_back(static_cast<long>(row));
    return indexes;
}

void LingwellFrame::remember_finding_selection() {
    if (findings_list == nullptr) return;
    // Selected rows are read against the findings they show, not against a view that has
    // changed since; while the findings list has changed shape the memory is already current
    // (the selection handler took it at the last change).
    if (!findings_rows_current) return;
    std::set<FindingKey> keys;
    for (long index : selected_finding_indexes()) {
        if (index < 0 || static_cast<std::size_t>(index) >= findings_rows.size()) continue;
        FindingKey key = finding_key(*findings_rows[static_cast<std::size_t>(index)]);
        last_finding_key = key;
        keys.insert(std::move(key));
    }
    finding_selection_keys = std::move(keys);
}

void LingwellFrame::restore_finding_selection(const std::vector<StringFinding*>& visible) {
    if (findings_list == nullptr || visible.empty()) return;
    std::vector<std::size_t> selected;
    if (!finding_selection_keys.empty()) {
        // Line and column first: a full key (two string copies) only for the rows that can match.
        std::vector<std::pair<std::int64_t, std::int64_t>> places;
        for (const FindingKey& key : finding_selection_keys) places.emplace_back(key.line, key.col);
        std::sort(places.begin(), places.end());
        for (std::size_t row = 0; row < visible.size(); ++row) {
            const StringFinding& f = *visible[row];
            if (!std::binary_search(places.begin(), places.end(), std::make_pair(f.line, f.col))) continue;
            if (finding_selection_keys.count(finding_key(f)) > 0) selected.push_back(row);
        }
    }
    std::optional<std::size_t> focus;
    if (last_finding_key) {
        const FindingKey& wanted = *last_finding_key;
        for (std::size_t row = 0; row < visible.size(); ++row) {
            const StringFinding& f = *visible[row];
            if (f.line == wanted.line && f.col == wanted.col && f.file_path == wanted.file_path &&
                f.text == wanted.text) {
                focus = row;
                break;
            }
        }
    }
    if (!focus && !selected.empty()) focus = selected.back();
    // The list reports none of this as the user's doing, so the memory stays as it was taken.
    if (!selected.empty()) findings_list->set_selected_rows(selected);
    if (focus) findings_list->set_focused_row(*focus);
}

std::vector<StringFinding*> LingwellFrame::selected_findings() {
    std::vector<StringFinding*> out;
    if (findings_list == nullptr) return out;
    for (long index : selected_finding_indexes())
        if (index >= 0 && static_cast<std::size_t>(index) < findings_rows.size())
            out.push_back(findings_rows[static_cast<std::size_t>(index)]);
    if (!out.empty() || !last_finding_key) return out;
    for (StringFinding* f : findings_rows)
        if (finding_key(*f) == *last_finding_key) {
            out.push_back(f);
            break;
        }
    return out;
}

StringFinding* LingwellFrame::selected_finding() {
    const std::vector<StringFinding*> found = selected_findings();
    return found.empty() ? nullptr : found.front();
}

}  // namespace lingwell::ui
