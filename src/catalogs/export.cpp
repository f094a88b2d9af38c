// The catalog export of a generated project (template, then each language's PO and MO) and the
// project compile of the Save command, which rewrites the languages' PO and MO only.
#include <string>
#include <system_error>
#include <vector>

#include "app/i18n.hpp"
#include "app/names.hpp"
#include "catalogs/catalog_build.hpp"
#include "catalogs/catalogs.hpp"
#include "catalogs/file_io.hpp"
#include "model/project_state.hpp"
#include "platform/links.hpp"
#include "text/error.hpp"
#include "text/format.hpp"

namespace lingwell::catalogs {

namespace fs = std::filesystem;

namespace {

std::string domain_file(std::string_view suffix) {
    std::string name(DOMAIN);
    name += suffix;
    return name;
}

fs::path language_folder(const fs::path& output_root, const std::string& folder_name) {
    return output_root / "locale" / fs::path(std::u8string(folder_name.begin(), folder_name.end())) /
           "LC_MESSAGES";
}

// Checks every code before a file is written, so a bad code leaves the output untouched.
std::vector<std::string> folder_names(const OrderedMap<Language>& languages) {
    std::vector<std::string> names;
    names.reserve(languages.size());
    for (const auto& [key, lang] : languages) names.push_back(language_folder_name(lang.code));
    return names;
}

// Whether `inner` is `outer` or lies below it, both made canonical as far as they exist.
bool within(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    if (ec) a = inner.lexically_normal();
    fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    if (ec) b = outer.lexically_normal();
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib) {
        if (ib->empty()) continue;
        while (ia != a.end() && ia->empty()) ++ia;
        if (ia == a.end() || *ia != *ib) return false;
        ++ia;
    }
    return true;
}

// A symbolic link from `top` down to a language's catalog files would take the write to a
// place outside the output folder; each existing component is checked before anything is
// written.
void refuse_links(const fs::path& top, const fs::path& folder) {
    const fs::path rel = folder.lexically_relative(top);
    std::vector<fs::path> checked{top};
    for (const auto& part : rel) checked.push_back(checked.back() / part);
    checked.push_back(folder / domain_file(".po"));
    checked.push_back(folder / domain_file(".mo"));
    for (const fs::path& p : checked)
        if (platform::is_link(p))
            throw Error(text::format_named(_("Cannot write the catalogs: {path} is a symbolic link, and writing "
                                             "through it could change files outside the output folder."),
                                           {{"path", detail::path_text(p)}}));
}

void write_language(const fs::path& folder, const Language& lang,
                    const std::vector<std::string>& strings, const PluralPairs& pairs,
                    const detail::CommentIndex* comments, std::vector<CatalogProblem>* left_out) {
    std::string po = detail::catalog_text(language_header_text(lang.code), strings, pairs,
                                          comments, &lang, left_out);
    MessageCatalog mo = catalog_for_language(lang, strings, pairs);
    detail::create_folders(folder);
    detail::write_text_file(folder / domain_file(".po"), po);
    write_mo(folder / domain_file(".mo"), mo);
}

}  // namespace

std::optional<fs::path> compile_language_catalog(const std::optional<fs::path>& output_root,
                                                 const Language& lang,
                                                 const std::vector<StringFinding>& findings) {
    if (!output_root) return std::nullopt;
    fs::path folder = language_folder(*output_root, language_folder_name(lang.code));
    auto comments = comments_by_string(findings);
    write_language(folder, lang, unique_enabled_strings(findings), unique_plural_pairs(findings),
                   &comments, nullptr);
    return folder / domain_file(".mo");
}

std::vector<fs::path> compile_project_catalogs(const ProjectState& state, std::vector<CatalogProblem>* left_out) {
    std::vector<fs::path> written;
    // The cache may name any folder (an edited or foreign cache, the project's own source tree);
    // only the project's own output folder is written, where Apply keeps backups of what it
    // replaces. Another folder counts as no output yet.
    if (!state.last_output_dir || !state.owns_output_dir(*state.last_output_dir)) return written;
    const fs::path& out = *state.last_output_dir;
    if (state.root_path && (within(out, *state.root_path) || within(*state.root_path, out)))
        throw Error(text::format_named(
            _("The output folder {output} overlaps the project at {project}: compiling there would overwrite the "
              "project's own files."),
            {{"output", detail::path_text(out)}, {"project", detail::path_text(*state.root_path)}}));
    std::vector<std::string> names = folder_names(state.languages);
    std::vector<fs::path> folders;
    folders.reserve(names.size());
    for (const std::string& name : names) {
        folders.push_back(language_folder(out, name));
        // From the project's folder below Documents/lingwell down, as Apply checks; a link at
        // Documents/lingwell itself is the user's and is followed.
        refuse_links(out.parent_path(), folders.back());
    }
    auto strings = unique_enabled_strings(state.findings);
    auto pairs = unique_plural_pairs(state.findings);
    auto comments = comments_by_string(state.findings);
    std::size_t i = 0;
    for (const auto& [key, lang] : state.languages) {
        const fs::path& folder = folders[i++];
        write_language(folder, lang, strings, pairs, &comments, left_out);
        written.push_back(folder / domain_file(".mo"));
    }
    return written;
}

void export_gettext_catalogs(const fs::path& output_root, const OrderedMap<Language>& languages,
                             const std::vector<std::string>& english_strings,
                             const PluralPairs& plural_pairs,
                             const std::vector<StringFinding>* findings,
                             std::vector<CatalogProblem>* left_out) {
    std::vector<std::string> names = folder_names(languages);
    detail::CommentIndex comments;
    if (findings) comments = comments_by_string(*findings);
    const detail::CommentIndex* index = findings ? &comments : nullptr;

    fs::path root = output_root / "locale";
    std::string pot = detail::catalog_text(template_header_text(), english_strings, plural_pairs,
                                           index, nullptr);
    detail::create_folders(root);
    detail::write_text_file(root / domain_file(".pot"), pot);
    std::size_t i = 0;
    for (const auto& [key, lang] : languages)
        write_language(language_folder(output_root, names[i++]), lang, english_strings,
                       plural_pairs, index, left_out);
}

}  // namespace lingwell::catalogs
