// The POT and PO writers: the distinct texts and plural pairs of a project's findings, their
// reference comments, the entry and header texts, and the message mapping of one language.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/i18n.hpp"
#include "catalogs/catalog_build.hpp"
#include "catalogs/catalogs.hpp"
#include "catalogs/file_io.hpp"
#include "catalogs/plural_forms.hpp"
#include "text/format.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace lingwell::catalogs {

namespace {

// Bounds the reference comments of one text. A text found in 200 places keeps its first five
// findings in list order, in comments_for_string and comments_by_string alike.
constexpr std::size_t kMaxComments = 5;

// A comment must stay on its "#. " line.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            // CRLF is taken as one break, so "a\r\nb" becomes "a b" with a single space.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += ' ';
        } else if (c == '\n') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The value stays on one physical line whatever it holds, because a newline in it is written as
// the two characters \n. The keyword goes out as given.
void append_quoted(std::string& out, std::string_view keyword, std::string_view value) {
    out += keyword;
    out += " \"";
    detail::append_po_escaped(out, value);
    out += "\"\n";
}

// Appends one entry in PO order: comments, flags, msgid, values. An empty msgid_plural selects the
// singular shape, which ignores plural_values and forms_count; otherwise msgstr is ignored.
void append_entry(std::string& out, std::string_view msgid, std::string_view msgstr,
                  const std::vector<std::string>& comments, std::string_view msgid_plural,
                  const std::vector<std::string>* plural_values, std::size_t forms_count = 2,
                  const std::vector<PythonFormat>& formats = {}) {
    for (const auto& c : comments) {
        out += "#. ";
        if (c.find_first_of("\r\n") == std::string::npos)
            out += c;
        else
            out += one_line(c);
        out += '\n';
    }
    if (!formats.empty()) {
        out += "#,";
        for (std::size_t i = 0; i < formats.size(); ++i) {
            out += i ? ", " : " ";
            out += format_flag_word(formats[i]);
        }
        out += '\n';
    }
    append_quoted(out, "msgid", msgid);
    if (!msgid_plural.empty()) {
        // A null or short list is padded with empty forms and a long one is cut, so the msgstr[i]
        // lines number exactly forms_count. With forms_count 3 and two values, msgstr[2] is
        // written as "".
        std::size_t n = plural_values ? plural_values->size() : 0;
        append_quoted(out, "msgid_plural", msgid_plural);
        for (std::size_t i = 0; i < forms_count; ++i)
            append_quoted(out, "msgstr[" + std::to_string(i) + "]",
                          i < n ? std::string_view((*plural_values)[i]) : std::string_view());
    } else {
        append_quoted(out, "msgstr", msgstr);
    }
    out += '\n';
}

std::string comment_of(const StringFinding& f) {
    std::string c = f.file_path;
    c += ':';
    c += std::to_string(f.line);
    if (!f.context.empty()) {
        c += " | ";
        c += f.context;
    }
    if (!f.note.empty()) {
        c += " | ";
        c += f.note;
    }
    return c;
}

// The standard library has no hash for std::pair. The second hash is mixed with shifts of the
// first, so swapping the two texts normally changes the result.
struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& p) const {
        std::size_t h = std::hash<std::string>()(p.first);
        return h ^ (std::hash<std::string>()(p.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

}  // namespace

// Becomes the msgstr of the empty msgid. A template belongs to no language, so it names neither a
// language nor a plural rule.
std::string template_header_text() { return "Content-Type: text/plain; charset=UTF-8\n"; }

// For "pt-BR" the Language line says pt_BR, while the plural rule is looked up under the code as
// given. The text serves PO files and message catalogs alike, and often_forms parses it back, so
// its lines must stay readable to that parser.
std::string language_header_text(std::string_view code) {
    std::string folder(code);
    for (char& c : folder)
        if (c == '-') c = '_';
    return "Content-Type: text/plain; charset=UTF-8\nLanguage: " + folder + "\nPlural-Forms: " +
           plural_forms_header_value(code) + "\n";
}

// Renders a single entry outside a whole catalog. It passes neither a form count nor formats, so a
// plural entry has two msgstr lines and no "#," line is written.
std::string po_entry(std::string_view msgid, std::string_view msgstr,
                     const std::vector<std::string>& comments, std::string_view msgid_plural,
                     const std::vector<std::string>& plural_values) {
    std::string out;
    append_entry(out, msgid, msgstr, comments, msgid_plural, &plural_values);
    return out;
}

// Keeps the order of first appearance, which becomes the order of the msgids in the written file.
std::vector<std::string> unique_enabled_strings(const std::vector<StringFinding>& findings) {
    std::vector<std::string> out;
    // The views point into the findings, not into `out`, whose strings may move when the vector
    // grows.
    std::unordered_set<std::string_view> seen;
    seen.reserve(findings.size());
    for (const auto& f : findings) {
        if (!f.enabled) continue;
        if (seen.insert(f.text).second) out.push_back(f.text);
    }
    return out;
}

// Uniqueness is by the pair, so one singular with two different plurals is returned twice. The
// maps built from this list by singular keep the later pair.
PluralPairs unique_plural_pairs(const std::vector<StringFinding>& findings) {
    PluralPairs out;
    std::unordered_set<std::pair<std::string, std::string>, PairHash> seen;
    for (const auto& f : findings) {
        if (!f.enabled || !f.is_plural || f.plural_text.empty()) continue;
        std::pair<std::string, std::string> pair{f.text, f.plural_text};
        // The set stores its own copy of the pair, so moving the local one afterwards leaves the
        // set intact.
        if (seen.insert(pair).second) out.push_back(std::move(pair));
    }
    return out;
}

// Gives one text's comments by scanning the findings until the limit is reached. Disabled findings
// count too, as they do in comments_by_string.
std::vector<std::string> comments_for_string(const std::vector<StringFinding>& findings,
                                             std::string_view text) {
    std::vector<std::string> out;
    for (const auto& f : findings) {
        if (f.text != text) continue;
        out.push_back(comment_of(f));
        if (out.size() == kMaxComments) break;
    }
    return out;
}

// Collects the comments of all texts in one pass, so that a writer need not scan every finding
// again for each msgid.
OrderedMap<std::vector<std::string>> comments_by_string(const std::vector<StringFinding>& findings) {
    OrderedMap<std::vector<std::string>> out;
    out.reserve(findings.size());
    for (const auto& f : findings) {
        // The reference is fetched anew for each finding and used before the map can grow again.
        auto& list = out[f.text];
        if (list.size() < kMaxComments) list.push_back(comment_of(f));
    }
    return out;
}

// Turns a language code into a single folder name, "pt-BR" into "pt_BR", or throws Error with a
// translated reason. The dash rule matches the Language line of the header.
std::string language_folder_name(std::string_view code) {
    auto fail = [&](const std::string& why) {
        throw Error(text::format_named(
            _("The language code \"{code}\" cannot name a catalog folder: {reason}"),
            {{"code", std::string(code)}, {"reason", why}}));
    };
    if (code.empty()) fail(_("it is empty."));
    if (code == "." || code == "..") fail(_("it is not a folder name."));
    // Must come before the loop below, which decodes code points and relies on well-formed input.
    // `fail` throws, so control does not go on past a failed check.
    if (!text::is_valid_utf8(code)) fail(_("it is not valid UTF-8."));
    std::size_t pos = 0;
    while (pos < code.size()) {
        char32_t c = text::next_code_point(code, pos);
        // Refused on every platform: the separators would make more than one path component, and a
        // colon has a special meaning in Windows paths.
        if (c == '/' || c == '\\' || c == ':') fail(_("it holds a path separator or a colon."));
        // Tested on code points, not bytes: 0x80 to 0x9F also occur as continuation bytes of
        // ordinary letters, such as the second byte of "À" (C3 80).
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) fail(_("it holds a control character."));
    }
    std::string folder(code);
    for (char& c : folder)
        if (c == '-') c = '_';
    return folder;
}

namespace detail {

// Reads the flags back from the header text that the catalog itself carries, so the checks and the
// written Plural-Forms line follow the same rule.
std::vector<bool> often_forms(std::string_view code) {
    return check_plural_forms_header(language_header_text(code), true).often;
}

// Decides what one entry may carry. Only translations that pass translation_problems are returned;
// a refused one leaves the values empty and puts the reason in left_out. PO writing and
// catalog_for_language both go through here, so they accept the same translations.
EntryChoice choose_entry(const Language& lang, const std::string& text, const std::string* plural,
                         std::size_t forms_count, const std::vector<bool>& often) {
    EntryChoice choice;
    choice.formats = format_flags_for(text, plural ? std::string_view(*plural) : std::string_view());
    const std::string* stored = lang.translations.find(text);
    if (!plural) {
        // Untranslated is not a problem: the choice comes back empty, with left_out unset.
        if (!stored || stored->empty()) return choice;
        std::vector<std::string> problems = translation_problems(text, {}, {*stored}, choice.formats, often);
        if (problems.empty()) choice.msgstr = *stored;
        else choice.left_out = text::join(problems, "; ");
        return choice;
    }
    std::vector<std::string> forms;
    // Without stored plural forms the plain translation stands in as form 0. That completes a
    // language with one form; with two, form 1 stays empty and the entry is left out as incomplete
    // below.
    const auto* list = lang.plural_translations.find(text);
    if (list && !list->empty()) forms = *list;
    else if (stored) forms = {*stored};
    // Fits the stored list to the language's rule: missing forms become empty and surplus ones are
    // dropped.
    forms.resize(forms_count);
    // Set before the early returns, so a refused or untranslated plural entry still has
    // forms_count empty strings to write.
    choice.forms.assign(forms_count, std::string());
    const bool any = std::any_of(forms.begin(), forms.end(), [](const std::string& f) { return !f.empty(); });
    if (!any) return choice;
    // All or nothing: {"Datei", ""} yields two empty forms and a reason, not a half-filled entry.
    if (std::any_of(forms.begin(), forms.end(), [](const std::string& f) { return f.empty(); })) {
        choice.left_out = _("not every plural form is translated");
        return choice;
    }
    // The forms are judged together, so a problem in one of them empties the whole entry.
    std::vector<std::string> problems = translation_problems(text, *plural, forms, choice.formats, often);
    if (problems.empty()) choice.forms = std::move(forms);
    else choice.left_out = text::join(problems, "; ");
    return choice;
}

// Builds a whole file. A null `lang` makes a template with empty values; otherwise the values come
// from choose_entry. `strings` sets the entries and their order, and `pairs` only turns some of
// them into plural entries.
std::string catalog_text(std::string_view header, const std::vector<std::string>& strings,
                         const PluralPairs& pairs, const CommentIndex* comments,
                         const Language* lang, std::vector<CatalogProblem>* left_out) {
    // Holds views and pointers into `pairs`, which must stay unchanged while the map is in use.
    // For a repeated singular the last pair wins.
    std::unordered_map<std::string_view, const std::string*> plural_of;
    plural_of.reserve(pairs.size());
    for (const auto& [singular, plural] : pairs) plural_of[singular] = &plural;

    static const std::vector<std::string> no_comments;
    static const std::vector<std::string> two_empty = {std::string(), std::string()};
    std::string out;
    out.reserve(256 + strings.size() * 160);
    // The header has to be the entry with the empty msgid, where gettext looks for the charset and
    // plural rule.
    append_entry(out, "", header, no_comments, {}, nullptr);
    // A language's entries carry as many forms as its rule has; a template carries two.
    const std::size_t forms_count = lang ? static_cast<std::size_t>(plural_forms_count(lang->code)) : 2;
    const std::vector<bool> often = lang ? often_forms(lang->code) : std::vector<bool>();
    for (const auto& text : strings) {
        // Only the header may use the empty msgid.
        if (text.empty()) continue;
        const std::vector<std::string>* cs = comments ? comments->find(text) : nullptr;
        const std::vector<std::string>& entry_comments = cs ? *cs : no_comments;
        auto plural = plural_of.find(text);
        const std::string* plural_text = plural == plural_of.end() ? nullptr : plural->second;
        if (!lang) {
            // Templates skip choose_entry, so the flags are worked out here with the same
            // function, which gives a text the same flags in the POT and in the PO files.
            const auto formats = format_flags_for(text, plural_text ? std::string_view(*plural_text) : std::string_view());
            append_entry(out, text, "", entry_comments, plural_text ? std::string_view(*plural_text) : std::string_view(),
                         &two_empty, 2, formats);
            continue;
        }
        EntryChoice choice = choose_entry(*lang, text, plural_text, forms_count, often);
        // Reporting is optional. Without a list the refused entry is still written, with empty
        // values.
        if (choice.left_out && left_out) left_out->push_back({lang->code, 0, text, *choice.left_out});
        if (plural_text)
            append_entry(out, text, "", entry_comments, *plural_text, &choice.forms, forms_count, choice.formats);
        else
            append_entry(out, text, choice.msgstr, entry_comments, {}, nullptr, 2, choice.formats);
    }
    return out;
}

}  // namespace detail

std::string pot_text(const std::vector<StringFinding>& findings) {
    auto comments = comments_by_string(findings);
    return detail::catalog_text(template_header_text(), unique_enabled_strings(findings),
                                unique_plural_pairs(findings), &comments, nullptr);
}

// Takes its strings and pairs the same way as pot_text, so the entries of both files match in
// number and order.
std::string po_text(const Language& lang, const std::vector<StringFinding>& findings) {
    auto comments = comments_by_string(findings);
    return detail::catalog_text(language_header_text(lang.code), unique_enabled_strings(findings),
                                unique_plural_pairs(findings), &comments, &lang);
}

void write_pot(const std::filesystem::path& path, const std::vector<StringFinding>& findings) {
    // The text is complete before the disk is touched, so an exception while building it creates
    // no folder or file.
    std::string content = pot_text(findings);
    detail::create_folders(path.parent_path());
    detail::write_text_file(path, content);
}

void write_po(const std::filesystem::path& path, const Language& lang,
              const std::vector<StringFinding>& findings) {
    std::string content = po_text(lang, findings);
    detail::create_folders(path.parent_path());
    detail::write_text_file(path, content);
}

// Builds the mapping in gettext's own key layout. Every non-empty text gets a plain key, with the
// text itself as the value when no translation passes; plural pairs add a second key if their
// forms are complete.
MessageCatalog catalog_for_language(const Language& lang,
                                    const std::vector<std::string>& english_strings,
                                    const PluralPairs& plural_pairs) {
    std::unordered_map<std::string_view, const std::string*> plural_of;
    plural_of.reserve(plural_pairs.size());
    for (const auto& [singular, plural] : plural_pairs) plural_of[singular] = &plural;

    MessageCatalog catalog;
    catalog.reserve(english_strings.size() + 1);
    catalog[""] = language_header_text(lang.code);
    const auto forms_count = static_cast<std::size_t>(plural_forms_count(lang.code));
    const std::vector<bool> often = detail::often_forms(lang.code);
    for (const auto& text : english_strings) {
        // An empty text would overwrite the header stored under the empty key above.
        if (text.empty()) continue;
        auto plural = plural_of.find(text);
        if (plural == plural_of.end()) {
            detail::EntryChoice choice = detail::choose_entry(lang, text, nullptr, forms_count, often);
            catalog.insert_or_assign(text, choice.msgstr.empty() ? text : choice.msgstr);
            continue;
        }
        const std::string& plural_text = *plural->second;
        detail::EntryChoice choice = detail::choose_entry(lang, text, &plural_text, forms_count, often);
        // The singular alone is a key too: the same text may also be looked up with `_()`
        // (a plain finding, or a plural finding spliced as `_()`), and gettext keeps a plural
        // entry under the pair only. It takes the singular translation, else the first form,
        // when that passes as a singular entry would.
        const bool complete = !choice.forms.empty() && !choice.forms[0].empty();
        // Judged again without the plural, since both the format flags and the checks depend on
        // whether one is given.
        detail::EntryChoice singular = detail::choose_entry(lang, text, nullptr, forms_count, often);
        const auto* stored_forms = lang.plural_translations.find(text);
        if (singular.msgstr.empty() && stored_forms && !stored_forms->empty() && !stored_forms->front().empty() &&
            translation_problems(text, {}, {stored_forms->front()}, singular.formats, often).empty())
            singular.msgstr = stored_forms->front();
        catalog.insert_or_assign(text, singular.msgstr.empty() ? text : singular.msgstr);
        // Untranslated or incomplete: left out, so gettext falls back to the English pair.
        if (!complete) continue;
        // The pair key joins both texts with a NUL, and the value joins the forms likewise: "%d
        // file\0%d files" maps to "%d Datei\0%d Dateien". The NUL is appended as a char because a
        // C string would end at it.
        std::string key = text;
        key += '\0';
        key += plural_text;
        std::string value = choice.forms[0];
        for (std::size_t i = 1; i < choice.forms.size(); ++i) {
            value += '\0';
            value += choice.forms[i];
        }
        catalog.insert_or_assign(key, std::move(value));
    }
    return catalog;
}

}  // namespace lingwell::catalogs
