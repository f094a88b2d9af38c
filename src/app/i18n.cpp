// Interface language resolution, the gettext catalog look-up and the installed translation.
#include "app/i18n.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <mutex>
#include <unordered_map>

#include <unicode/ucnv.h>

#include "platform/atomic_file.hpp"
#include "platform/environment.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace lingwell {

namespace {

bool is_blank(std::string_view s) { return text::strip(s).empty(); }

std::string_view strip(std::string_view s) { return text::strip(s); }

// Changes A to Z only, whatever the C locale, so the bytes of non-ASCII UTF-8 text pass through
// untouched.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The bare-language rows of the usual X11/glibc locale alias table: a language alone gains
// its usual territory and codeset.
struct Alias {
    // Lower case, because normalize_locale_name lowers a name before looking it up. It may carry a
    // modifier, as "be@latin" does.
    std::string_view name;
    std::string_view locale;
};
// Rows stay in byte order of their names, where "@" sorts before the letters. The array size must
// match the rows: a size that is too large leaves empty names at the end, and those fail the order
// check.
constexpr std::array<Alias, 112> LOCALE_ALIASES = {{
    {"af", "af_ZA.ISO8859-1"}, {"am", "am_ET.UTF-8"}, {"ar", "ar_AA.ISO8859-6"}, {"as", "as_IN.UTF-8"},
    {"az", "az_AZ.ISO8859-9E"}, {"be", "be_BY.CP1251"}, {"be@latin", "be_BY.UTF-8@latin"},
    {"bg", "bg_BG.CP1251"}, {"br", "br_FR.ISO8859-1"}, {"bs", "bs_BA.ISO8859-2"}, {"ca", "ca_ES.ISO8859-1"},
    {"cs", "cs_CZ.ISO8859-2"}, {"cy", "cy_GB.ISO8859-1"}, {"cz", "cs_CZ.ISO8859-2"}, {"da", "da_DK.ISO8859-1"},
    {"de", "de_DE.ISO8859-1"}, {"ee", "ee_EE.ISO8859-4"}, {"el", "el_GR.ISO8859-7"}, {"en", "en_US.ISO8859-1"},
    {"eo", "eo_XX.ISO8859-3"}, {"es", "es_ES.ISO8859-1"}, {"et", "et_EE.ISO8859-15"}, {"eu", "eu_ES.ISO8859-1"},
    {"fa", "fa_IR.UTF-8"}, {"fi", "fi_FI.ISO8859-15"}, {"fo", "fo_FO.ISO8859-1"}, {"fr", "fr_FR.ISO8859-1"},
    {"ga", "ga_IE.ISO8859-1"}, {"gd", "gd_GB.ISO8859-1"}, {"gl", "gl_ES.ISO8859-1"}, {"gv", "gv_GB.ISO8859-1"},
    {"he", "he_IL.ISO8859-8"}, {"hi", "hi_IN.ISCII-DEV"}, {"hne", "hne_IN.UTF-8"}, {"hr", "hr_HR.ISO8859-2"},
    {"hu", "hu_HU.ISO8859-2"}, {"ia", "ia.UTF-8"}, {"id", "id_ID.ISO8859-1"}, {"in", "id_ID.ISO8859-1"},
    {"is", "is_IS.ISO8859-1"}, {"it", "it_IT.ISO8859-1"}, {"iu", "iu_CA.NUNACOM-8"}, {"iw", "he_IL.ISO8859-8"},
    {"ja", "ja_JP.eucJP"}, {"ka", "ka_GE.GEORGIAN-ACADEMY"}, {"kl", "kl_GL.ISO8859-1"}, {"kn", "kn_IN.UTF-8"},
    {"ko", "ko_KR.eucKR"}, {"ks", "ks_IN.UTF-8"}, {"kw", "kw_GB.ISO8859-1"}, {"ky", "ky_KG.UTF-8"},
    {"lo", "lo_LA.MULELAO-1"}, {"lt", "lt_LT.ISO8859-13"}, {"lv", "lv_LV.ISO8859-13"}, {"mai", "mai_IN.UTF-8"},
    {"mi", "mi_NZ.ISO8859-1"}, {"mk", "mk_MK.ISO8859-5"}, {"ml", "ml_IN.UTF-8"}, {"mr", "mr_IN.UTF-8"},
    {"ms", "ms_MY.ISO8859-1"}, {"mt", "mt_MT.ISO8859-3"}, {"nb", "nb_NO.ISO8859-1"}, {"nl", "nl_NL.ISO8859-1"},
    {"nn", "nn_NO.ISO8859-1"}, {"no", "no_NO.ISO8859-1"}, {"no@nynorsk", "ny_NO.ISO8859-1"},
    {"nr", "nr_ZA.ISO8859-1"}, {"nso", "nso_ZA.ISO8859-15"}, {"ny", "ny_NO.ISO8859-1"}, {"oc", "oc_FR.ISO8859-1"},
    {"or", "or_IN.UTF-8"}, {"pa", "pa_IN.UTF-8"}, {"pd", "pd_US.ISO8859-1"}, {"ph", "ph_PH.ISO8859-1"},
    {"pl", "pl_PL.ISO8859-2"}, {"pp", "pp_AN.ISO8859-1"}, {"pt", "pt_PT.ISO8859-1"}, {"ro", "ro_RO.ISO8859-2"},
    {"ru", "ru_RU.UTF-8"}, {"rw", "rw_RW.ISO8859-1"}, {"sd", "sd_IN.UTF-8"}, {"sh", "sr_RS.UTF-8@latin"},
    {"si", "si_LK.UTF-8"}, {"sk", "sk_SK.ISO8859-2"}, {"sl", "sl_SI.ISO8859-2"}, {"sp", "sr_CS.ISO8859-5"},
    {"sq", "sq_AL.ISO8859-2"}, {"sr", "sr_RS.UTF-8"}, {"sr@cyrillic", "sr_RS.UTF-8"},
    {"sr@latn", "sr_CS.UTF-8@latin"}, {"ss", "ss_ZA.ISO8859-1"}, {"st", "st_ZA.ISO8859-1"},
    {"sv", "sv_SE.ISO8859-1"}, {"ta", "ta_IN.TSCII-0"}, {"te", "te_IN.UTF-8"}, {"tg", "tg_TJ.KOI8-C"},
    {"th", "th_TH.ISO8859-11"}, {"tl", "tl_PH.ISO8859-1"}, {"tn", "tn_ZA.ISO8859-15"}, {"tr", "tr_TR.ISO8859-9"},
    {"ts", "ts_ZA.ISO8859-1"}, {"tt", "tt_RU.TATAR-CYR"}, {"uk", "uk_UA.KOI8-U"}, {"ur", "ur_PK.CP1256"},
    {"uz", "uz_UZ.UTF-8"}, {"ve", "ve_ZA.UTF-8"}, {"vi", "vi_VN.TCVN"}, {"wa", "wa_BE.ISO8859-1"},
    {"xh", "xh_ZA.ISO8859-1"}, {"yi", "yi_US.CP1255"}, {"zh", "zh_CN.eucCN"}, {"zu", "zu_ZA.ISO8859-1"},
}};

// Runs at compile time. The strict comparison refuses duplicate names as well as misplaced ones.
constexpr bool aliases_sorted() {
    for (std::size_t i = 1; i < LOCALE_ALIASES.size(); ++i)
        if (!(LOCALE_ALIASES[i - 1].name < LOCALE_ALIASES[i].name)) return false;
    return true;
}
static_assert(aliases_sorted(), "the alias table is searched by bisection");

std::optional<std::string_view> lookup_alias(std::string_view name) {
    auto it = std::lower_bound(LOCALE_ALIASES.begin(), LOCALE_ALIASES.end(), name,
                               [](const Alias& a, std::string_view n) { return a.name < n; });
    // lower_bound gives the place where a missing name would go, so the name found there still has
    // to be compared.
    if (it != LOCALE_ALIASES.end() && it->name == name) return it->locale;
    return std::nullopt;
}

// The codeset name a C library expects for a codeset written in a locale name.
std::string codeset_name(std::string_view encoding) {
    // Case, hyphens and underscores are dropped for the comparison only: "utf_8" gives "UTF-8",
    // and "iso-8859-15" becomes "iso885915" and then "ISO8859-15". Other codesets come back as
    // written.
    std::string key;
    for (char c : ascii_lower(encoding))
        if (c != '-' && c != '_') key += c;
    if (key == "utf8") return "UTF-8";
    if (key.rfind("iso8859", 0) == 0 && key.size() > 7) return "ISO8859-" + key.substr(7);
    return std::string(encoding);
}

// Everything from the first dot on is replaced: "de_DE.ISO8859-1" with "utf8" gives "de_DE.UTF-8".
// A modifier behind the codeset would be lost too, so callers cut it off first and add it back.
std::string replace_codeset(std::string_view locale, std::string_view encoding) {
    const std::string_view lang = locale.substr(0, locale.find('.'));
    return std::string(lang) + "." + codeset_name(encoding);
}

std::string append_modifier(std::string_view locale, std::string_view modifier) {
    return std::string(locale) + "@" + std::string(modifier);
}

}  // namespace

// The environment is read at each call of the returned function, not captured here.
EnvLookup process_env() {
    return [](std::string_view name) { return platform::get_env(name); };
}

// Reduces a locale value to language and territory: "de_DE.UTF-8@euro" gives "de_DE" and "pt-BR"
// gives "pt_BR". Missing or blank values and the C and POSIX locales give nullopt, which lets
// _get_language go on to its next source.
std::optional<std::string> _normalise_language(std::optional<std::string_view> value) {
    if (!value || value->empty()) return std::nullopt;
    std::string_view text = strip(*value);
    if (text.empty()) return std::nullopt;
    if (text.find(':') != std::string_view::npos) {
        std::string_view chosen = text;
        std::string_view rest = text;
        // In a colon list the first part that is not blank wins, so ":fr:de" gives "fr".
        for (;;) {
            const std::size_t colon = rest.find(':');
            const std::string_view part = rest.substr(0, colon);
            if (!is_blank(part)) {
                chosen = part;
                break;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        text = chosen;
    }
    // Two cuts are needed because a modifier can come without a codeset, as in "sr_RS@latin". When
    // the mark is absent, substr keeps the whole text.
    text = text.substr(0, text.find('.'));
    text = text.substr(0, text.find('@'));
    std::string code(text);
    std::replace(code.begin(), code.end(), '-', '_');
    // Stripped again because a part of a list can have spaces of its own, as in "fr :de".
    code = std::string(strip(code));
    if (code.empty()) return std::nullopt;
    const std::string upper = ascii_upper(code);
    // Compared after the cuts, so "C.UTF-8" counts as the C locale too.
    if (upper == "C" || upper == "POSIX") return std::nullopt;
    return code;
}

std::vector<std::string> system_locale_names() {
    std::vector<std::string> names;
#ifdef _WIN32
    wchar_t buf[LOCALE_NAME_MAX_LENGTH];
    // The call returns 0 on failure, and then no name is added. The path object serves only to
    // turn the wide text into UTF-8.
    if (GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH) > 0)
        names.push_back(platform::path_to_utf8(std::filesystem::path(buf)));
#else
    // The user's default locale as the C library would choose it for character handling,
    // through the alias table so that a bare language names its usual territory ("de" is
    // de_DE), as the default locale is reported elsewhere.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        // The first variable that is set and not empty decides, even if it holds "C"; the later
        // ones are then not read.
        if (auto v = platform::get_env(var); v && !v->empty()) {
            names.push_back(normalize_locale_name(*v));
            break;
        }
    }
#endif
    // A null second argument asks for the current locale without changing it. The name is copied
    // because a later setlocale call may overwrite the C library's buffer.
    if (const char* current = std::setlocale(LC_CTYPE, nullptr)) {
        std::string_view name(current);
        names.emplace_back(name.substr(0, name.find('.')));
    }
    return names;
}

// Sources in order of precedence: the command line, the environment, then locale_names. The first
// usable one wins.
std::optional<std::string> _get_language(std::span<const std::string> args, const EnvLookup& env,
                                         std::span<const std::string> locale_names) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option with a value ends the search even if that value names no language: "--lang C"
        // returns nullopt without a look at the environment. A "--lang" that is the last argument
        // is passed over.
        if (arg == "--lang" && i + 1 < args.size()) return _normalise_language(args[i + 1]);
        if (arg.rfind("--lang=", 0) == 0) return _normalise_language(std::string_view(arg).substr(7));
    }
    // A variable that holds nothing usable, such as LC_ALL=C, is skipped and the next one is
    // tried.
    for (const char* var : {"LINGWELL_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = env(var);
        if (!value) continue;
        if (auto code = _normalise_language(*value)) return code;
    }
    for (const std::string& name : locale_names)
        if (auto code = _normalise_language(name)) return code;
    return std::nullopt;
}

std::optional<std::string> _get_language(int argc, char** argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const auto locales = system_locale_names();
    return _get_language(args, process_env(), locales);
}

// Completes a name from the alias table: "de" gives "de_DE.ISO8859-1" and "de.utf8" gives
// "de_DE.UTF-8". A name without a matching row, such as "de_AT", comes back exactly as given, in
// its own case.
std::string normalize_locale_name(std::string_view name) {
    std::string code = ascii_lower(name);
    std::replace(code.begin(), code.end(), ':', '.');
    std::string modifier;
    // The modifier comes off before the codeset is looked for, so a dot inside it is not taken for
    // the start of a codeset.
    if (auto at = code.find('@'); at != std::string::npos) {
        modifier = code.substr(at + 1);
        code.resize(at);
    }
    std::string langname = code, encoding;
    if (auto dot = code.find('.'); dot != std::string::npos) {
        langname = code.substr(0, dot);
        encoding = code.substr(dot + 1);
        encoding = encoding.substr(0, encoding.find('.'));
    }
    // The table holds bare languages only, so a name with a codeset never matches whole.
    if (encoding.empty()) {
        // The name with its modifier is tried first, since some rows, such as "sr@latn", have a
        // modifier of their own.
        const std::string full = modifier.empty() ? langname : langname + "@" + modifier;
        if (auto hit = lookup_alias(full)) return std::string(*hit);
        if (!modifier.empty()) {
            if (auto hit = lookup_alias(langname)) {
                const auto at = hit->find('@');
                // "de@euro" has no row, so the row for "de" is used and the result is
                // "de_DE.ISO8859-1@euro".
                if (at == std::string_view::npos) return append_modifier(*hit, modifier);
                // The row for "sh" already ends in "@latin", so "sh@latin" returns it without a
                // second modifier. A different modifier falls through to the name as given.
                if (ascii_lower(hit->substr(at + 1)) == modifier) return std::string(*hit);
            }
        }
        return std::string(name);
    }
    // The same search for a name with a codeset, where the caller's codeset replaces the one in
    // the row.
    const std::string with_mod = modifier.empty() ? langname : langname + "@" + modifier;
    if (auto hit = lookup_alias(with_mod)) {
        const auto at = hit->find('@');
        if (at == std::string_view::npos) return replace_codeset(*hit, encoding);
        // The row's modifier is set aside while the codeset is replaced: "be.utf8@latin" gives
        // "be_BY.UTF-8@latin".
        return replace_codeset(hit->substr(0, at), encoding) + std::string(hit->substr(at));
    }
    if (!modifier.empty()) {
        if (auto hit = lookup_alias(langname)) {
            const auto at = hit->find('@');
            if (at == std::string_view::npos) return append_modifier(replace_codeset(*hit, encoding), modifier);
            if (ascii_lower(hit->substr(at + 1)) == modifier)
                return replace_codeset(hit->substr(0, at), encoding) + std::string(hit->substr(at));
        }
    }
    return std::string(name);
}

// Lists the folder names to try for one language, the most specific first. "de" is completed to
// "de_DE.ISO8859-1" and gives that, then "de_DE", "de.ISO8859-1" and "de". "C" gives just "C",
// which find_catalogs relies on.
std::vector<std::string> expand_language(std::string_view name) {
    std::string loc = normalize_locale_name(name);
    enum : unsigned { CODESET = 1, TERRITORY = 2, MODIFIER = 4 };
    unsigned mask = 0;
    std::string modifier, codeset, territory;
    // Parts are cut from the right, because each cut takes everything up to the end. Each part
    // keeps its leading mark, so the variants can be joined by plain appending.
    if (auto pos = loc.find('@'); pos != std::string::npos) {
        modifier = loc.substr(pos);
        loc.resize(pos);
        mask |= MODIFIER;
    }
    if (auto pos = loc.find('.'); pos != std::string::npos) {
        codeset = loc.substr(pos);
        loc.resize(pos);
        mask |= CODESET;
    }
    if (auto pos = loc.find('_'); pos != std::string::npos) {
        territory = loc.substr(pos);
        loc.resize(pos);
        mask |= TERRITORY;
    }
    std::vector<std::string> out;
    // Counts down from mask to 0. The test comes before the decrement, so the unsigned counter
    // does not wrap inside the body.
    for (unsigned i = mask + 1; i-- > 0;) {
        // Skips combinations with a part the name lacks: with a codeset and a modifier but no
        // territory, mask is 5 and the values used are 5, 4, 1 and 0.
        if (i & ~mask) continue;
        std::string v = loc;
        if (i & TERRITORY) v += territory;
        if (i & CODESET) v += codeset;
        if (i & MODIFIER) v += modifier;
        out.push_back(std::move(v));
    }
    return out;
}

// Returns the catalogs that exist, in the order gettext should ask them. When languages is given,
// the environment is not consulted, even if the list is empty.
std::vector<std::filesystem::path> find_catalogs(const std::filesystem::path& locale_dir, std::string_view domain,
                                                 const std::optional<std::vector<std::string>>& languages,
                                                 const EnvLookup& env) {
    std::vector<std::string> langs;
    if (languages) {
        langs = *languages;
    } else {
        // Only the first variable that is not empty is used, split at its colons; the others are
        // not merged in.
        for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const auto value = env(var);
            if (!value || value->empty()) continue;
            std::string_view rest = *value;
            for (;;) {
                const auto colon = rest.find(':');
                langs.emplace_back(rest.substr(0, colon));
                if (colon == std::string_view::npos) break;
                rest.remove_prefix(colon + 1);
            }
            break;
        }
    }
    // "C" marks the end of the search. It is added if absent, and a "C" inside the list cuts it
    // short: with "de:C:fr", French is not tried.
    if (std::find(langs.begin(), langs.end(), "C") == langs.end()) langs.emplace_back("C");
    // A variant keeps its first place and repeats are dropped, so "de_DE:de" does not load the
    // same file twice.
    std::vector<std::string> variants;
    for (const auto& lang : langs)
        for (auto& v : expand_language(lang))
            if (std::find(variants.begin(), variants.end(), v) == variants.end()) variants.push_back(std::move(v));
    std::vector<std::filesystem::path> found;
    const std::string file = std::string(domain) + ".mo";
    for (const auto& v : variants) {
        if (v == "C") break;
        auto mo = locale_dir / platform::path_from_utf8(v) / "LC_MESSAGES" / platform::path_from_utf8(file);
        std::error_code ec;
        // With an error code, exists does not throw: a path that cannot be examined counts as
        // absent.
        if (std::filesystem::exists(mo, ec)) found.push_back(std::move(mo));
    }
    return found;
}

// ---- MO catalogs ----

namespace {

// is_transparent, together with equal_to<>, lets the map be searched with a string_view without
// building a std::string.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::string to_utf8(std::string_view bytes, const std::string& charset, const std::string& name) {
    const std::string cs = ascii_lower(charset);
    // No declared charset is treated as UTF-8, and so is the word "charset", which is what gettext
    // templates hold until it is filled in. ASCII is a subset of UTF-8, so one validity check
    // serves all of these.
    if (cs.empty() || cs == "utf-8" || cs == "utf8" || cs == "ascii" || cs == "us-ascii" || cs == "charset") {
        if (!text::is_valid_utf8(bytes)) throw CatalogError("The catalog " + name + " holds text that is not valid UTF-8.");
        return std::string(bytes);
    }
    UErrorCode status = U_ZERO_ERROR;
    // Room for four UTF-8 bytes per source byte and a few more, so the buffer is not empty even
    // for empty text. The resize below cuts it to the length written.
    std::string out(bytes.size() * 4 + 4, '\0');
    const int32_t n = ucnv_convert("UTF-8", charset.c_str(), out.data(), static_cast<int32_t>(out.size()),
                                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // Covers any failure ICU reports, including a charset name it does not know.
    if (U_FAILURE(status)) throw CatalogError("The catalog " + name + " declares a character set that cannot be read: " + charset);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace

struct MoCatalog::Impl {
    // Keys and values are UTF-8, whatever charset the file had. The header, plural entries and
    // untranslated entries are not in here.
    std::unordered_map<std::string, std::string, StringHash, std::equal_to<>> entries;
};

MoCatalog::MoCatalog() : impl_(std::make_unique<Impl>()) {}
// Moving takes the Impl along, so find and size must not be called on a catalog that has been
// moved from.
MoCatalog::MoCatalog(MoCatalog&&) noexcept = default;
MoCatalog& MoCatalog::operator=(MoCatalog&&) noexcept = default;
MoCatalog::~MoCatalog() = default;

// The pointer refers into the catalog and is good only while that catalog lives. nullptr means the
// text has no entry.
const std::string* MoCatalog::find(std::string_view msgid) const {
    auto it = impl_->entries.find(msgid);
    return it == impl_->entries.end() ? nullptr : &it->second;
}

std::size_t MoCatalog::size() const { return impl_->entries.size(); }

MoCatalog MoCatalog::read(const std::filesystem::path& path) {
    const std::string name = platform::path_to_utf8(path);
    std::string bytes;
    try {
        bytes = platform::read_file(path);
    } catch (const Error& e) {
        // An unreadable file is reported as the same type as a damaged one, so callers of read
        // have one error to handle for both.
        throw CatalogError(e.what());
    }
    return parse(bytes, name);
}

// Reads a binary MO catalog. Each offset is checked against the size before it is followed, and a
// bad one throws rather than giving a partial catalog.
MoCatalog MoCatalog::parse(std::string_view buf, const std::string& name) {
    auto damaged = [&](const std::string& why) { return CatalogError("The catalog " + name + " is damaged: " + why); };
    // The five 32-bit fields read below end at byte 20, so they need no further checks.
    if (buf.size() < 20) throw damaged("it is too short");
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data());
    bool little;
    // The order of the magic bytes tells the byte order of all the other numbers in the file.
    if (b[0] == 0xde && b[1] == 0x12 && b[2] == 0x04 && b[3] == 0x95) little = true;
    else if (b[0] == 0x95 && b[1] == 0x04 && b[2] == 0x12 && b[3] == 0xde) little = false;
    else throw damaged("bad magic number");
    // Values are widened to 64 bits so that sums of offsets and lengths below cannot wrap. It
    // checks nothing itself: the four bytes at off must be known to lie inside buf.
    auto u32 = [&](std::uint64_t off) -> std::uint64_t {
        const unsigned char* p = b + off;
        return little ? (std::uint64_t{p[0]} | std::uint64_t{p[1]} << 8 | std::uint64_t{p[2]} << 16 | std::uint64_t{p[3]} << 24)
                      : (std::uint64_t{p[3]} | std::uint64_t{p[2]} << 8 | std::uint64_t{p[1]} << 16 | std::uint64_t{p[0]} << 24);
    };
    const std::uint64_t size = buf.size();
    const std::uint64_t revision = u32(4);
    // The major revision is in the upper 16 bits: 0 and 1 are accepted, with any minor revision.
    if ((revision >> 16) > 1) throw damaged("unknown format revision");
    const std::uint64_t count = u32(8), originals = u32(12), translations = u32(16);
    // Each table takes 8 bytes per entry. With 10 entries at offset 28, a table ends at 108, so a
    // file of 100 bytes is refused. This must come before the reserve below, as it also bounds
    // count by the file size.
    if (originals + 8 * count > size || translations + 8 * count > size) throw damaged("its tables run past its end");
    auto string_at = [&](std::uint64_t table, std::uint64_t i) -> std::string_view {
        // An entry is a length followed by an offset. The result is a view into buf, not a copy.
        const std::uint64_t len = u32(table + 8 * i), off = u32(table + 8 * i + 4);
        if (off + len > size) throw damaged("an entry runs past its end");
        return buf.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
    };
    MoCatalog cat;
    cat.impl_->entries.reserve(static_cast<std::size_t>(count));
    // Applies to the entries after the header. MO files are sorted by msgid, which puts the
    // header's empty msgid first; anything ahead of it would be read as UTF-8.
    std::string charset;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string_view msgid = string_at(originals, i);
        const std::string_view msgstr = string_at(translations, i);
        if (msgid.empty()) {
            // The header: only its charset matters for a singular look-up.
            std::string_view rest = msgstr;
            while (!rest.empty()) {
                const auto nl = rest.find('\n');
                std::string_view line = strip(rest.substr(0, nl));
                // On a last line without a newline, rest becomes empty and the loop ends.
                rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
                const auto colon = line.find(':');
                if (colon == std::string_view::npos) continue;
                if (ascii_lower(strip(line.substr(0, colon))) != "content-type") continue;
                const std::string_view value = line.substr(colon + 1);
                const auto cs = value.find("charset=");
                if (cs != std::string_view::npos) {
                    // The 8 skips "charset=", and the value ends at a semicolon or blank:
                    // "text/plain; charset=UTF-8" gives "UTF-8".
                    std::string_view c = value.substr(cs + 8);
                    c = strip(c.substr(0, c.find_first_of("; \t")));
                    charset = std::string(c);
                }
            }
            continue;
        }
        // Plural entries are looked up by ngettext only.
        if (msgid.find('\0') != std::string_view::npos) continue;
        // An untranslated text is left out, so gettext moves on to the next catalog or the msgid
        // instead of showing nothing.
        if (msgstr.empty()) continue;
        // If a msgid occurs twice, the later entry replaces the earlier one.
        cat.impl_->entries.insert_or_assign(to_utf8(msgid, charset, name), to_utf8(msgstr, charset, name));
    }
    return cat;
}

// Catalogs are asked in order, so "de_DE" can hold a few texts and leave the rest to "de". A text
// that none of them has comes back as the msgid itself.
std::string Translation::gettext(std::string_view msgid) const {
    if (msgid.empty()) return {};
    for (const auto& c : catalogs_)
        if (const std::string* t = c.find(msgid)) return *t;
    return std::string(msgid);
}

Translation load_translation(const std::filesystem::path& locale_dir, std::string_view domain,
                             const std::optional<std::vector<std::string>>& languages, const EnvLookup& env) {
    std::vector<MoCatalog> catalogs;
    // Keeps the order of find_catalogs, which becomes the fallback order. One unreadable or
    // damaged catalog throws and fails the whole load.
    for (const auto& path : find_catalogs(locale_dir, domain, languages, env)) catalogs.push_back(MoCatalog::read(path));
    return Translation(std::move(catalogs));
}

// ---- the installed translation ----

namespace {

// What _ reads, without a lock. Null means nothing is installed, and texts are shown as their
// msgids.
std::atomic<const Translation*> g_translation{nullptr};
// Guards the list of installed translations and the language name.
std::mutex g_install_mutex;
// Every translation ever installed stays alive, so a reader that loaded the old pointer
// never sees it freed (reinstalling happens in tests only).
std::vector<std::unique_ptr<Translation>>& installed() {
    // Holds pointers, so when the vector grows the translations stay at the addresses already
    // published.
    static std::vector<std::unique_ptr<Translation>> v;
    return v;
}

// The language folder of the primary installed catalog; written before threads, like the
// translation itself.
std::optional<std::string>& installed_language() {
    static std::optional<std::string> language;
    return language;
}

void install(Translation t, std::optional<std::string> language) {
    std::lock_guard lock(g_install_mutex);
    installed().push_back(std::make_unique<Translation>(std::move(t)));
    installed_language() = std::move(language);
    // Published last: the release store pairs with the acquire load in _, so a reader that sees
    // the pointer also sees the finished translation.
    g_translation.store(installed().back().get(), std::memory_order_release);
}

}  // namespace

std::string _(std::string_view msgid) {
    if (msgid.empty()) return {};
    const Translation* t = g_translation.load(std::memory_order_acquire);
    if (!t) return std::string(msgid);
    return t->gettext(msgid);
}

void install_translation_from(const std::filesystem::path& locale_dir,
                              const std::optional<std::vector<std::string>>& languages, const EnvLookup& env) {
    // The primary catalog is <locale_dir>/<language>/LC_MESSAGES/messages.mo.
    std::optional<std::string> language;
    // The same search that load_translation makes below; its first hit names the language.
    const std::vector<std::filesystem::path> paths = find_catalogs(locale_dir, "messages", languages, env);
    if (!paths.empty()) {
        // Two levels up from de/LC_MESSAGES/messages.mo is the folder "de". It is copied byte by
        // byte because u8string may have a character type other than char.
        const auto folder = paths.front().parent_path().parent_path().filename().u8string();
        language = std::string(folder.begin(), folder.end());
    }
    // Loading comes before installing, so if a catalog throws, the previous translation stays in
    // place.
    install(load_translation(locale_dir, "messages", languages, env), std::move(language));
}

// Returns the language asked for, which may have no catalog; interface_language tells which one
// was found. When no language is determined, languages stays unset and find_catalogs reads the
// environment itself.
std::optional<std::string> install_translation(int argc, char** argv, const std::filesystem::path& locale_dir) {
    auto lang = _get_language(argc, argv);
    std::optional<std::vector<std::string>> languages;
    if (lang) languages = std::vector<std::string>{*lang};
    install_translation_from(locale_dir, languages, process_env());
    return lang;
}

void reset_translation() {
    std::lock_guard lock(g_install_mutex);
    installed_language().reset();
    // Only the published pointer is cleared. The translation stays in the installed list, so a
    // thread still using it is not left with freed memory.
    g_translation.store(nullptr, std::memory_order_release);
}

std::optional<std::string> interface_language() {
    std::lock_guard lock(g_install_mutex);
    // Returned as a copy made under the lock, so the caller holds no reference to the shared
    // value.
    return installed_language();
}

// Tied to the executable's folder, not to the current directory.
std::filesystem::path default_locale_dir() { return platform::executable_dir() / "locale"; }

}  // namespace lingwell
