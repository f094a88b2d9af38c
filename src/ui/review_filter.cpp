// The review list's view: filter rule, visible findings in sort order, and the window's own
// sort/filter dialog that edits the three view settings.
#include "ui/review_filter.hpp"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "text/unicode.hpp"
#include "ui/accessibility.hpp"
#include "ui/dialogs/layout.hpp"
#include "ui/frame.hpp"
#include "ui/widgets/filter_box.hpp"
#include "ui/widgets/filter_keywords.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Unicode lower-casing, with a fast way through the common all-ASCII text.
void lower_in_place(std::string& s) {
    if (is_ascii(s)) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    s = text::lower(s);
}

std::string lowered(std::string_view s) {
    std::string out(s);
    lower_in_place(out);
    return out;
}

// Appends `part` lower-cased. Each part is lower-cased on its own, which gives the same text as
// lower-casing the blank-joined whole (a blank ends every case context); only parts with
// non-ASCII characters need the full Unicode mapping.
void append_lowered(std::string& out, std::string_view part) {
    if (!is_ascii(part)) {
        out += text::lower(part);
        return;
    }
    const std::size_t at = out.size();
    out.append(part);
    for (std::size_t i = at; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

// The text the query is searched in, lower-cased, built into a buffer reused across findings.
void build_search_text(const StringFinding& f, std::string& out) {
    out.clear();
    auto add = [&out](std::string_view part) {
        append_lowered(out, part);
        out.push_back(' ');
    };
    add(f.text);
    add(f.file_path);
    add(f.context);
    add(f.note);
    add(f.confidence);
    add(f.confidence_reason);
    for (std::size_t i = 0; i < f.warnings.size(); ++i) {
        if (i > 0) out.push_back(' ');
        append_lowered(out, f.warnings[i]);
    }
    out.push_back(' ');
    append_lowered(out, f.replacement);
}

bool passes_filters(const StringFinding& f, const FindingView& view) {
    if (view.enabled_filter == "Enabled" && !f.enabled) return false;
    if (view.enabled_filter == "Disabled" && f.enabled) return false;
    if (view.confidence_filter != "All" && f.confidence != view.confidence_filter) return false;
    return true;
}

// The lower-cased query and what decides how it can be searched.
struct Query {
    std::string lowered;
    bool ascii = true;
    bool has_blank = false;
    bool warnings = false;  // the state word for findings with warnings
};

Query make_query(std::string_view filter_text) {
    Query q{lowered(filter_text)};
    q.ascii = is_ascii(q.lowered);
    q.has_blank = q.lowered.find(' ') != std::string::npos;
    q.warnings = filter_keyword(q.lowered) == FilterKeyword::warnings;
    return q;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether lower(hay) contains `needle` (lower-case ASCII), for a hay whose lower-casing keeps
// every ASCII byte where it was.
bool contains_ascii_folded(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    const std::size_t last = hay.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (ascii_lower(hay[i]) != needle[0]) continue;
        std::size_t k = 1;
        while (k < needle.size() && ascii_lower(hay[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

// U+0130 and U+212A are the only characters whose lower case holds an ASCII letter.
bool lowers_into_ascii(std::string_view s) {
    return s.find("\xc4\xb0") != std::string_view::npos || s.find("\xe2\x84\xaa") != std::string_view::npos;
}

// Whether lower(field) contains the query. Only used for a query without blanks, which can
// never match across the blank between two fields.
bool field_contains(std::string_view field, const Query& q) {
    if (q.ascii && !lowers_into_ascii(field)) return contains_ascii_folded(field, q.lowered);
    if (!q.ascii && is_ascii(field)) return false;  // its lower case is ASCII too
    return text::lower(field).find(q.lowered) != std::string::npos;
}

// The query test; `buffer` holds the joined search text between calls.
bool passes_query(const StringFinding& f, const Query& q, std::string& buffer) {
    if (q.lowered.empty()) return true;
    if (q.warnings) return !f.warnings.empty();
    if (q.has_blank) {
        build_search_text(f, buffer);
        return buffer.find(q.lowered) != std::string::npos;
    }
    if (field_contains(f.text, q) || field_contains(f.file_path, q) || field_contains(f.context, q) ||
        field_contains(f.note, q) || field_contains(f.confidence, q) || field_contains(f.confidence_reason, q))
        return true;
    for (const std::string& warning : f.warnings)
        if (field_contains(warning, q)) return true;
    return field_contains(f.replacement, q);
}

// The rank of each text among the distinct texts, in code-point order (UTF-8 byte order), so
// the sorts below compare small integers instead of strings.
std::vector<std::uint32_t> ranks(const std::vector<std::string_view>& texts) {
    // Number the distinct texts first (most texts and paths repeat), then sort only those.
    std::unordered_map<std::string_view, std::uint32_t> slot;
    slot.reserve(texts.size());
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> out;
    out.reserve(texts.size());
    for (std::string_view t : texts) {
        auto [it, added] = slot.try_emplace(t, static_cast<std::uint32_t>(distinct.size()));
        if (added) distinct.push_back(t);
        out.push_back(it->second);
    }
    std::vector<std::uint32_t> by_text(distinct.size());
    for (std::size_t i = 0; i < by_text.size(); ++i) by_text[i] = static_cast<std::uint32_t>(i);
    std::sort(by_text.begin(), by_text.end(),
              [&distinct](std::uint32_t x, std::uint32_t y) { return distinct[x] < distinct[y]; });
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::size_t r = 0; r < by_text.size(); ++r) rank[by_text[r]] = static_cast<std::uint32_t>(r);
    for (std::uint32_t& v : out) v = rank[v];
    return out;
}

struct SortKey {
    std::int64_t a, b, c, d;
    bool operator<(const SortKey& o) const { return std::tie(a, b, c, d) < std::tie(o.a, o.b, o.c, o.d); }
};

// Stable sort of `kept` by the keys made for it (same order).
void sort_by_keys(std::vector<StringFinding*>& kept, const std::vector<SortKey>& keys) {
    std::vector<std::uint32_t> order(kept.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [&keys](std::uint32_t x, std::uint32_t y) { return keys[x] < keys[y]; });
    std::vector<StringFinding*> sorted;
    sorted.reserve(kept.size());
    for (std::uint32_t i : order) sorted.push_back(kept[i]);
    kept = std::move(sorted);
}

void sort_findings(std::vector<StringFinding*>& kept, std::string_view mode) {
    const bool high_first = mode == "Confidence high to low";
    const bool by_text = mode == "Text A to Z";
    const bool by_file = mode == "File A to Z";
    if (!high_first && mode != "Confidence low to high" && !by_text && !by_file) return;  // project order

    std::vector<std::string_view> paths;
    std::vector<std::string> lowered_texts, lowered_paths;
    paths.reserve(kept.size());
    for (const StringFinding* f : kept) paths.push_back(f->file_path);
    if (by_text || by_file) {
        lowered_texts.reserve(kept.size());
        for (const StringFinding* f : kept) lowered_texts.push_back(lowered(f->text));
    }
    if (by_file) {
        lowered_paths.reserve(kept.size());
        for (const StringFinding* f : kept) lowered_paths.push_back(lowered(f->file_path));
    }
    auto as_views = [](const std::vector<std::string>& v) { return std::vector<std::string_view>(v.begin(), v.end()); };

    std::vector<SortKey> keys(kept.size());
    if (by_file) {
        const std::vector<std::uint32_t> path_rank = ranks(as_views(lowered_paths));
        const std::vector<std::uint32_t> text_rank = ranks(as_views(lowered_texts));
        for (std::size_t i = 0; i < kept.size(); ++i)
            keys[i] = {path_rank[i], kept[i]->line, kept[i]->col, text_rank[i]};
    } else {
        const std::vector<std::uint32_t> path_rank = ranks(paths);
        std::vector<std::uint32_t> first;
        if (by_text) first = ranks(as_views(lowered_texts));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const std::int64_t weight = confidence_order(kept[i]->confidence);
            const std::int64_t lead = by_text ? first[i] : (high_first ? -weight : weight);
            keys[i] = {lead, path_rank[i], kept[i]->line, kept[i]->col};
        }
    }
    sort_by_keys(kept, keys);
}

}  // namespace

int confidence_order(std::string_view confidence) {
    if (confidence == "High") return 3;
    if (confidence == "Medium") return 2;
    if (confidence == "Low") return 1;
    return 0;
}

bool finding_matches_filter(const StringFinding& finding, std::string_view query, const FindingView& view) {
    if (!passes_filters(finding, view)) return false;
    std::string buffer;
    return passes_query(finding, make_query(query), buffer);
}

std::vector<StringFinding*> visible_findings(std::vector<StringFinding>& findings, std::string_view filter_text,
                                             const FindingView& view) {
    const Query query = make_query(filter_text);
    std::vector<StringFinding*> kept;
    kept.reserve(findings.size());
    std::string buffer;
    for (StringFinding& f : findings)
        if (passes_filters(f, view) && passes_query(f, query, buffer)) kept.push_back(&f);
    if (kept.empty()) return kept;

    sort_findings(kept, view.sort_mode);
    return kept;
}

bool LingwellFrame::finding_matches_filter(const StringFinding& finding, std::string_view query) const {
    return ui::finding_matches_filter(
        finding, query, FindingView{finding_enabled_filter, finding_confidence_filter, finding_sort_mode});
}

std::vector<StringFinding*> LingwellFrame::visible_findings() {
    std::string filter_text;
    if (filter_box != nullptr) filter_text = std::string(text::strip(utf8(filter_box->GetValue())));
    return ui::visible_findings(state->findings, filter_text,
                                FindingView{finding_enabled_filter, finding_confidence_filter, finding_sort_mode});
}

namespace {

template <std::size_t N>
wxChoice* labelled_choice(wxWindow* parent, wxSizer* sizer, const char* label,
                          const std::array<std::string_view, N>& table, const std::string& current) {
    sizer->Add(new wxStaticText(parent, wxID_ANY, tr(label)), 0, wxALL | wxEXPAND, 8);
    wxArrayString choices;
    for (std::string_view entry : table) choices.Add(tr(entry));
    auto* choice = new wxChoice(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
    const auto at = std::find(table.begin(), table.end(), current);
    choice->SetSelection(at == table.end() ? 0 : static_cast<int>(at - table.begin()));
    // Heard under its label, not as a nameless button.
    set_name(choice, tr(label));
    sizer->Add(choice, 0, wxALL | wxEXPAND, 8);
    return choice;
}

// The chosen entry of `table` (the choice shows it translated), or `fallback`.
template <std::size_t N>
std::string selected_or(const wxChoice* choice, const std::array<std::string_view, N>& table,
                        std::string_view fallback) {
    const int at = choice->GetSelection();
    return at >= 0 && static_cast<std::size_t>(at) < N ? std::string(table[static_cast<std::size_t>(at)])
                                                        : std::string(fallback);
}

}  // namespace

void LingwellFrame::on_sort_filter_findings(wxCommandEvent&) {
    wxDialog dialog(this, wxID_ANY, tr("Sort/filter strings"));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* inner_panel = new wxPanel(&dialog);
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner_panel->SetSizer(inner);
    outer->Add(inner_panel, 1, wxALL | wxEXPAND, 0);
    wxChoice* show = labelled_choice(inner_panel, inner, "Show", ENABLED_FILTER_LABELS, finding_enabled_filter);
    wxChoice* confidence =
        labelled_choice(inner_panel, inner, "Confidence", CONFIDENCE_LABELS, finding_confidence_filter);
    wxChoice* sort_by = labelled_choice(inner_panel, inner, "Sort by", SORT_MODE_LABELS, finding_sort_mode);
    if (wxSizer* buttons = dialog.CreateButtonSizer(wxOK | wxCANCEL)) outer->Add(buttons, 0, wxALL | wxEXPAND, 8);
    dialog.SetSizerAndFit(outer);
    dialog.CentreOnParent();
    focus_on_open(&dialog, show);
    if (dialog.ShowModal() != wxID_OK) return;
    finding_enabled_filter = selected_or(show, ENABLED_FILTER_LABELS, "All");
    finding_confidence_filter = selected_or(confidence, CONFIDENCE_LABELS, "All");
    finding_sort_mode = selected_or(sort_by, SORT_MODE_LABELS, "File order");
    populate_findings();
}

}  // namespace lingwell::ui
