// The matching-findings prompt: after findings were enabled, offer to enable the disabled
// findings elsewhere in the project that carry the same texts.
#include "ui/review_matching.hpp"

#include <wx/msgdlg.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

// Gathers the texts and ids of the findings it is given, looks through the project for disabled
// findings with one of those texts, and asks once before enabling them all. The question names the
// places as a list cut off at a limit. Accepted findings are changed in place through pointers
// into state->findings and noted in findings_touched. No list is refreshed here: the rows show the
// change at the next populate_findings().
std::string describe_matching_findings(const std::vector<StringFinding*>& findings, std::size_t limit) {
    std::string out;
    const std::size_t shown = std::min(limit, findings.size());
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ", ";
        out += findings[i]->file_path + ":" + std::to_string(findings[i]->line);
    }
    // With the limit of 8 and 11 findings, eight places are followed by "and 3 more". With a limit
    // of 0 the text is still empty here, so no comma leads.
    if (findings.size() > limit) {
        if (!out.empty()) out += ", ";
        out += fill_placeholder(lingwell::_("and {value} more"), "{value}", std::to_string(findings.size() - limit));
    }
    return out;
}

std::vector<StringFinding*> LingwellFrame::matching_findings_for_texts(const std::set<std::string>& texts,
                                                                       const std::set<std::int64_t>& excluded_ids,
                                                                       std::optional<bool> enabled) {
    std::vector<StringFinding*> out;
    for (StringFinding& f : state->findings) {
        if (excluded_ids.count(f.id) > 0 || texts.count(f.text) == 0) continue;
        // Without a value for `enabled` both states pass; the prompt passes false to get just the
        // disabled ones.
        if (enabled && f.enabled != *enabled) continue;
        // These pointers hold until state->findings grows, shrinks or is reordered.
        out.push_back(&f);
    }
    return out;
}

void LingwellFrame::maybe_enable_matching_findings(const std::vector<StringFinding*>& selected) {
    std::set<std::string> texts;
    std::set<std::int64_t> excluded;
    for (const StringFinding* f : selected) {
        // An empty text is no search key, or unrelated findings without text would match each
        // other.
        if (!f->text.empty()) texts.insert(f->text);
        excluded.insert(f->id);
    }
    if (texts.empty()) return;
    const std::vector<StringFinding*> matches = matching_findings_for_texts(texts, excluded, false);
    if (matches.empty()) return;

    const bool one_text = texts.size() == 1;
    const bool one_match = matches.size() == 1;
    const char* message =
        one_text ? (one_match ? N_("I found one other disabled instance of:\n\n{text}\n\nLocation: {locations}\n\n"
                                   "Enable it too?")
                              : N_("I found {count} other disabled instances of:\n\n{text}\n\nLocations: {locations}\n\n"
                                   "Enable them too?"))
                 : (one_match ? N_("I found one other disabled matching instance of the selected strings.\n\n"
                                   "Location: {locations}\n\nEnable it too?")
                              : N_("I found {count} other disabled matching instances of the selected strings.\n\n"
                                   "Locations: {locations}\n\nEnable them too?"));
    // texts is not empty after the early return, so begin() can be read. With several texts its
    // choice does not matter: those messages have no {text}.
    const std::string filled =
        fill_in_one_pass(lingwell::_(message), {{"{text}", *texts.begin()},
                                                {"{count}", std::to_string(matches.size())},
                                                {"{locations}", describe_matching_findings(matches)}});
    if (wxMessageBox(wx(filled), tr("Enable matching strings?"), wxYES_NO | wxICON_QUESTION) != wxYES) return;
    for (StringFinding* f : matches) {
        f->enabled = true;
        // The refill compares pointers, which stay the same here, so without this mark the row
        // would not be reported as changed.
        findings_touched.insert(f);
    }
}

}  // namespace lingwell::ui
