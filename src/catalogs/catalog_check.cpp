// The rules GNU msgfmt --check holds a catalog to, judged before a catalog is written or
// compiled: line feeds at both ends, the placeholders of python-format and python-brace-format
// entries, the plural rule and the number of forms, and one entry per text.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "app/i18n.hpp"
#include "catalogs/catalogs.hpp"
#include "catalogs/plural_forms.hpp"
#include "catalogs/po_fields.hpp"
#include "text/format.hpp"
#include "text/unicode.hpp"

namespace lingwell::catalogs {

namespace {

// Turns the zero-based form index into the number shown to the user, so index 0 (msgstr[0]) reads
// "plural form 1: ".
std::string form_prefix(std::size_t index) {
    return text::format_named(_("plural form {index}: "), {{"index", index + 1}});
}

// One block of the PO text as read. `line` is the line of its msgid in the whole text, counted
// from 1; `formats` holds each kind at most once.
struct ReadEntry {
    std::size_t line = 0;
    bool fuzzy = false;
    std::vector<PythonFormat> formats;
    detail::FieldCollector fields;
};

// The entries of a PO text with what the check needs: their line, the fuzzy mark and the
// format marks (a "no-" mark cancels one).
std::vector<ReadEntry> read_entries(std::string_view text) {
    std::vector<ReadEntry> entries;
    // `line` is the line on which the current block starts. `counted` moves forward through the
    // text and is never reset, so the line feeds are counted once over all blocks. This relies on
    // the blocks being views into `text`, in order.
    std::size_t line = 1;
    const char* counted = text.data();
    for (std::string_view block : detail::split_blocks(text)) {
        for (; counted < block.data(); ++counted) line += *counted == '\n';
        ReadEntry entry;
        bool printf_mark = false, brace_mark = false;
        std::size_t index = 0;
        detail::for_each_line(block, [&](std::string_view raw) {
            const std::string_view stripped = text::strip(raw);
            if (stripped.substr(0, 2) == "#,") {
                // The marks are applied in the order written, so the last one decides:
                // "python-format, no-python-format" leaves the mark off, the reverse order leaves
                // it on.
                for (const std::string& word : flag_words(stripped)) {
                    if (word == "fuzzy") entry.fuzzy = true;
                    if (word == "python-format" || word == "possible-python-format") printf_mark = true;
                    if (word == "python-brace-format" || word == "possible-python-brace-format") brace_mark = true;
                    if (word == "no-python-format") printf_mark = false;
                    if (word == "no-python-brace-format") brace_mark = false;
                }
            } else if (!stripped.empty() && stripped.front() != '#') {
                // Lines starting with "#" do not get here, so an obsolete "#~" entry gives no
                // msgid.
                entry.fields.add_line(stripped, index);
            }
            // Comment and flag lines count too, else the line numbers reported would be too small.
            ++index;
        });
        if (printf_mark) entry.formats.push_back(PythonFormat::printf_style);
        if (brace_mark) entry.formats.push_back(PythonFormat::brace);
        // Tests for presence, not for text: the header has an empty msgid and must be kept, while
        // a block of comments alone is dropped.
        if (!entry.fields.msgid().present) continue;
        entry.line = line + entry.fields.msgid().line;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The line of the header's Plural-Forms piece, else of its msgid.
std::size_t plural_forms_line(std::string_view text, const ReadEntry& header) {
    std::size_t line = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a line feed ends at the text's end; `pos` then passes the size and
        // the loop stops.
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        if (line >= header.line && text::lower(text.substr(pos, end - pos)).find("plural-forms") != std::string::npos)
            return line;
        // The blank line after the header ends the search, so a later entry that mentions
        // "plural-forms" is not taken for the rule.
        if (line > header.line && text::strip(text.substr(pos, end - pos)).empty()) break;
        pos = end + 1;
        ++line;
    }
    return header.line;
}

}  // namespace

std::vector<std::string> translation_problems(std::string_view msgid, std::string_view msgid_plural,
                                              const std::vector<std::string>& forms,
                                              const std::vector<PythonFormat>& formats,
                                              const std::vector<bool>& often) {
    // Collects every reason instead of stopping at the first: leading line feeds, trailing line
    // feeds, then placeholders. The header (empty msgid) is not judged here. An empty form gets no
    // exemption: against a msgid "\nOpen" it counts as lacking the line feed.
    std::vector<std::string> problems;
    if (msgid.empty()) return problems;
    const bool plural = !msgid_plural.empty();
    auto prefix = [&](std::size_t j) { return plural ? form_prefix(j) : std::string(); };
    const bool starts = msgid.starts_with('\n');
    if (plural && msgid_plural.starts_with('\n') != starts)
        problems.push_back(_("the text and its plural differ in a leading line feed"));
    for (std::size_t j = 0; j < forms.size(); ++j)
        if (forms[j].starts_with('\n') != starts)
            problems.push_back(prefix(j) + _("the translation and the text differ in a leading line feed"));
    const bool ends = msgid.ends_with('\n');
    if (plural && msgid_plural.ends_with('\n') != ends)
        problems.push_back(_("the text and its plural differ in a trailing line feed"));
    for (std::size_t j = 0; j < forms.size(); ++j)
        if (forms[j].ends_with('\n') != ends)
            problems.push_back(prefix(j) + _("the translation and the text differ in a trailing line feed"));
    // Every form of a plural entry, the first included, is compared with the plural text's
    // placeholders.
    const std::string_view reference = plural ? msgid_plural : msgid;
    for (PythonFormat kind : formats)
        for (std::size_t j = 0; j < forms.size(); ++j) {
            // A singular text or a sole form is held to strict matching. Among several forms only
            // those flagged in `often` are: with {false, true}, form 0 is lenient and form 1
            // strict. A form beyond the end of `often` is lenient, so an empty `often` makes them
            // all so.
            const bool strict = !plural || forms.size() <= 1 || (j < often.size() && often[j]);
            if (auto why = format_mismatch(kind, reference, forms[j], strict))
                problems.push_back(prefix(j) + *why + " (" + std::string(format_flag_word(kind)) + ")");
        }
    return problems;
}

namespace {

// check_po_text, or with `fuzzy_only` the problems of the fuzzy entries alone (which msgfmt
// skips, and the compile takes when they pass).
std::vector<CatalogProblem> check_entries(std::string_view text, bool fuzzy_only) {
    std::vector<CatalogProblem> problems;
    const std::vector<ReadEntry> entries = read_entries(text);
    // Picks the entries this run judges: the fuzzy mark must match the mode, and a plural entry
    // counts as translated by its first form alone, so one with later forms empty is still
    // checked.
    auto translated = [&](const ReadEntry& e) {
        if (e.fuzzy != fuzzy_only) return false;
        if (!e.fields.msgid_plural().present) return !e.fields.msgstr().text.empty();
        const auto forms = e.fields.plural_forms();
        return !forms.empty() && !forms[0].empty();
    };
    // Points into `entries`, which must not change while it is in use. The first entry with an
    // empty msgid and no context is taken, fuzzy or not.
    const ReadEntry* header = nullptr;
    bool has_plural = false;
    for (const ReadEntry& e : entries) {
        if (!header && e.fields.msgid().text.empty() && !e.fields.msgctxt().present) header = &e;
        has_plural = has_plural || (e.fields.msgid_plural().present && translated(e));
    }
    PluralFormsVerdict verdict;
    if (header) {
        // Judged in both modes, since the entries below need its form count and `often`; only the
        // report of its error is left to the normal run.
        verdict = check_plural_forms_header(header->fields.msgstr().text, has_plural);
        if (verdict.error && !fuzzy_only) problems.push_back({"", plural_forms_line(text, *header), "", *verdict.error});
    } else if (has_plural && !fuzzy_only) {
        problems.push_back({"", 1, "", _("The catalog has plural entries, but its header has no \"Plural-Forms: nplurals=N; "
                                         "plural=EXPRESSION;\" line, which GNU msgfmt requires.")});
    }

    std::map<std::pair<std::string, std::string>, std::size_t> seen;
    for (const ReadEntry& e : entries) {
        const std::string& msgid = e.fields.msgid().text;
        // The U+0004 in front keeps an empty context apart from no context: the keys are "\x04"
        // and "", so such entries are not duplicates.
        auto key = std::make_pair(e.fields.msgctxt().present ? "\x04" + e.fields.msgctxt().text : std::string(), msgid);
        // Entries are recorded before the test for a translation, so fuzzy and untranslated ones
        // count as duplicates too. The first line stays stored, so a third entry also names the
        // first. A reported duplicate is not checked further.
        if (auto [it, fresh] = seen.emplace(key, e.line); !fresh && !fuzzy_only) {
            problems.push_back({"", e.line, msgid,
                                text::format_named(_("the same text has an entry at line {line} already"),
                                                   {{"line", it->second}})});
            continue;
        }
        if (msgid.empty() || !translated(e)) continue;
        const bool plural = e.fields.msgid_plural().present;
        const std::vector<std::string> forms = plural ? e.fields.plural_forms()
                                                      : std::vector<std::string>{e.fields.msgstr().text};
        // Counts are compared only under a valid rule: with nplurals=3, an entry with two forms is
        // reported.
        if (plural && verdict.nplurals && !verdict.error && forms.size() != *verdict.nplurals)
            problems.push_back({"", e.line, msgid,
                                text::format_named(_("it has {count} plural forms, but the header's rule has {nplurals}"),
                                                   {{"count", forms.size()}, {"nplurals", *verdict.nplurals}})});
        for (std::string& reason :
             translation_problems(msgid, e.fields.msgid_plural().text, forms, e.formats, verdict.often))
            problems.push_back({"", e.line, msgid, std::move(reason)});
    }
    return problems;
}

}  // namespace

std::vector<CatalogProblem> check_po_text(std::string_view text) { return check_entries(text, false); }

// The numbers are the msgid lines of the fuzzy entries; several reasons for one entry give one
// line.
std::set<std::size_t> detail::fuzzy_problem_lines(std::string_view text) {
    std::set<std::size_t> lines;
    for (const CatalogProblem& p : check_entries(text, true)) lines.insert(p.line);
    return lines;
}

std::string describe_problems(const std::vector<CatalogProblem>& problems, std::size_t limit) {
    std::string out;
    std::size_t shown = 0;
    for (const CatalogProblem& p : problems) {
        if (!out.empty()) out += '\n';
        // Tested before a further problem is written, so exactly `limit` problems get no closing
        // line, while 15 with a limit of 12 end in "... and 3 more."
        if (shown == limit) {
            out += text::format_named(_("... and {count} more."), {{"count", problems.size() - shown}});
            break;
        }
        std::string line;
        if (!p.language.empty()) line += p.language + ": ";
        if (p.line != 0) line += text::format_named(_("line {line}: "), {{"line", p.line}});
        if (!p.msgid.empty()) {
            // Works on a copy with line feeds as blanks, so that each problem stays on one line.
            std::string shown_id = p.msgid;
            for (char& c : shown_id)
                if (c == '\n') c = ' ';
            if (shown_id.size() > 60) {
                // 57 bytes and three dots make at most 60. Stepping back over continuation bytes
                // keeps a UTF-8 character whole: if one takes bytes 56 and 57, the cut moves to
                // 56.
                std::size_t cut = 57;
                while (cut > 0 && (static_cast<unsigned char>(shown_id[cut]) & 0xC0) == 0x80) --cut;
                shown_id = shown_id.substr(0, cut) + "...";
            }
            line += "\"" + std::string(text::strip(shown_id)) + "\": ";
        }
        out += line + p.reason;
        ++shown;
    }
    return out;
}

std::string left_out_note(const std::vector<CatalogProblem>& left_out) {
    if (left_out.empty()) return {};
    return "\n\n" +
           _("Left out of the catalogs, since GNU msgfmt would refuse them as they stand (the project keeps what was "
             "typed):") +
           "\n" + describe_problems(left_out);
}

}  // namespace lingwell::catalogs
