// Field-named JSON forms of the records, read with checks of names, presence and JSON types.
#include "model/records_json.hpp"

#include <array>
#include <string>

namespace lingwell {

namespace {

// Reads one record's members: each is looked up once by name, unknown names are refused.
class FieldReader {
public:
    // Every other method relies on object_ being set, so a value that is not an object is refused
    // here. Only pointers are kept: the JSON value and the record name must outlive the reader.
    FieldReader(const json::Value& value, const char* record) : record_(record) {
        if (!value.is_object())
            fail(std::string("expected a JSON object, found ") + value.type_name());
        object_ = &value.as_object();
    }

    // Refuses any member that is not among `names`.
    template <std::size_t N>
    void check_names(const std::array<std::string_view, N>& names) const {
        // Counts how many known names are present. If that equals the member count, nothing
        // unknown can be left: a Language with only "code" and "name" gives 2 of 2 and returns.
        // With an extra "nmae" it is 2 of 3, and the loop below finds the name to report. Missing
        // fields are not noticed here; get handles those.
        std::size_t known_count = 0;
        for (auto n : names) known_count += object_->contains(std::string(n)) ? 1 : 0;
        if (known_count == object_->size()) return;
        for (const auto& [key, v] : *object_) {
            bool known = false;
            for (auto n : names) known = known || n == key;
            if (!known) fail("\"" + key + "\" is not a field");
        }
    }

    // Returns a null pointer only for an optional field that is absent. A field written as JSON
    // null is present, so the typed readers refuse it and do not use the default.
    const json::Value* get(const char* name, bool required) const {
        const json::Value* v = object_->find(name);
        if (!v && required) fail(std::string("the field \"") + name + "\" is missing");
        return v;
    }

    // The fallback stands in for an absent field only; an empty string in the record is kept as it
    // is.
    std::string str(const char* name, bool required = true, std::string fallback = {}) const {
        const json::Value* v = get(name, required);
        if (!v) return fallback;
        if (!v->is_string()) wrong(name, "a string", *v);
        return v->as_string();
    }

    std::int64_t integer(const char* name, bool required = true) const {
        const json::Value* v = get(name, required);
        if (!v) return 0;
        // Tested before is_int so that a number too large for 64 bits is reported as out of range
        // and not as a wrong type.
        if (v->is_big_int()) fail(std::string("the field \"") + name + "\" is out of range");
        if (!v->is_int()) wrong(name, "an integer", *v);
        return v->as_int();
    }

    // Has no required form: an absent flag always takes the fallback.
    bool boolean(const char* name, bool fallback) const {
        const json::Value* v = get(name, false);
        if (!v) return fallback;
        if (!v->is_bool()) wrong(name, "true or false", *v);
        return v->as_bool();
    }

    // Takes the member already looked up, with a null pointer giving an empty list. One item of
    // the wrong type refuses the whole record, and the message names that item's type, not the
    // list's.
    std::vector<std::string> strings(const char* name, const json::Value* v) const {
        std::vector<std::string> out;
        if (!v) return out;
        if (!v->is_array()) wrong(name, "a list of strings", *v);
        out.reserve(v->as_array().size());
        for (const auto& item : v->as_array()) {
            if (!item.is_string()) wrong(name, "a list of strings", item);
            out.push_back(item.as_string());
        }
        return out;
    }

    OrderedMap<std::string> string_map(const char* name, bool required) const {
        OrderedMap<std::string> out;
        const json::Value* v = get(name, required);
        if (!v) return out;
        if (!v->is_object()) wrong(name, "an object of strings", *v);
        out.reserve(v->as_object().size());
        // A value that is not a string stops the read, so no partly filled map is returned.
        for (const auto& [key, item] : v->as_object()) {
            if (!item.is_string()) wrong(name, "an object of strings", item);
            out.insert_or_assign(key, item.as_string());
        }
        return out;
    }

    // Always optional. An empty inner list is accepted and kept under its key.
    OrderedMap<std::vector<std::string>> list_map(const char* name) const {
        OrderedMap<std::vector<std::string>> out;
        const json::Value* v = get(name, false);
        if (!v) return out;
        if (!v->is_object()) wrong(name, "an object of lists of strings", *v);
        out.reserve(v->as_object().size());
        for (const auto& [key, item] : v->as_object()) {
            if (!item.is_array()) wrong(name, "an object of lists of strings", item);
            std::vector<std::string> forms;
            forms.reserve(item.as_array().size());
            for (const auto& form : item.as_array()) {
                if (!form.is_string()) wrong(name, "an object of lists of strings", form);
                forms.push_back(form.as_string());
            }
            out.insert_or_assign(key, std::move(forms));
        }
        return out;
    }

    // Ends each message with a period, so the reasons passed in must not bring their own.
    [[noreturn]] void fail(const std::string& why) const {
        throw RecordError(std::string("Cannot read a ") + record_ + ": " + why + ".");
    }

private:
    [[noreturn]] void wrong(const char* name, const char* expected, const json::Value& found) const {
        fail(std::string("the field \"") + name + "\" must be " + expected + ", not " + found.type_name());
    }

    const char* record_;
    // Points into the caller's value and is not owned; null only until the constructor has checked
    // the type.
    const json::Object* object_ = nullptr;
};

json::Value string_list(const std::vector<std::string>& items) {
    json::Array a;
    a.reserve(items.size());
    for (const auto& s : items) a.emplace_back(s);
    return a;
}

// These names must match what to_json writes and finding_from_json reads. A field written but not
// listed here would make check_names refuse the program's own records. The count matters too: with
// too few names, the rest of the array would be empty strings.
constexpr std::array<std::string_view, 17> FINDING_FIELDS = {
    "id", "file_path", "text", "line", "col", "end_line", "end_col", "replacement", "enabled",
    "context", "note", "is_plural", "plural_text", "plural_replacement", "warnings", "confidence",
    "confidence_reason"};
constexpr std::array<std::string_view, 4> LANGUAGE_FIELDS = {"code", "name", "translations", "plural_translations"};
constexpr std::array<std::string_view, 4> RESULT_FIELDS = {"translations", "prompt_tokens", "completion_tokens",
                                                           "total_tokens"};

}  // namespace

// Writes every field, including those still at their defaults, in the order of the struct's
// members.
json::Value to_json(const StringFinding& f) {
    json::Object o;
    o.reserve(FINDING_FIELDS.size());
    o.insert_or_assign("id", f.id);
    o.insert_or_assign("file_path", f.file_path);
    o.insert_or_assign("text", f.text);
    o.insert_or_assign("line", f.line);
    o.insert_or_assign("col", f.col);
    o.insert_or_assign("end_line", f.end_line);
    o.insert_or_assign("end_col", f.end_col);
    o.insert_or_assign("replacement", f.replacement);
    o.insert_or_assign("enabled", f.enabled);
    o.insert_or_assign("context", f.context);
    o.insert_or_assign("note", f.note);
    o.insert_or_assign("is_plural", f.is_plural);
    o.insert_or_assign("plural_text", f.plural_text);
    o.insert_or_assign("plural_replacement", f.plural_replacement);
    o.insert_or_assign("warnings", string_list(f.warnings));
    o.insert_or_assign("confidence", f.confidence);
    o.insert_or_assign("confidence_reason", f.confidence_reason);
    return o;
}

json::Value to_json(const Language& l) {
    json::Object translations;
    translations.reserve(l.translations.size());
    for (const auto& [k, v] : l.translations) translations.insert_or_assign(k, v);
    json::Object plurals;
    plurals.reserve(l.plural_translations.size());
    // Each source text keeps its full list of plural forms, in order, as a JSON array of strings.
    for (const auto& [k, v] : l.plural_translations) plurals.insert_or_assign(k, string_list(v));
    json::Object o;
    o.insert_or_assign("code", l.code);
    o.insert_or_assign("name", l.name);
    o.insert_or_assign("translations", std::move(translations));
    o.insert_or_assign("plural_translations", std::move(plurals));
    return o;
}

json::Value to_json(const AITranslateResult& r) {
    json::Object translations;
    translations.reserve(r.translations.size());
    for (const auto& [k, v] : r.translations) translations.insert_or_assign(k, v);
    json::Object o;
    o.insert_or_assign("translations", std::move(translations));
    o.insert_or_assign("prompt_tokens", r.prompt_tokens);
    o.insert_or_assign("completion_tokens", r.completion_tokens);
    o.insert_or_assign("total_tokens", r.total_tokens);
    return o;
}

// The eight fields in the initialiser are required, and since they are evaluated in order, the
// first one missing or of the wrong type is the one reported. The fields after it may be absent,
// so a shorter record still loads with defaults.
StringFinding finding_from_json(const json::Value& value) {
    FieldReader r(value, "StringFinding");
    r.check_names(FINDING_FIELDS);
    StringFinding f{
        .id = r.integer("id"),
        .file_path = r.str("file_path"),
        .text = r.str("text"),
        .line = r.integer("line"),
        .col = r.integer("col"),
        .end_line = r.integer("end_line"),
        .end_col = r.integer("end_col"),
        .replacement = r.str("replacement"),
    };
    f.enabled = r.boolean("enabled", true);
    f.context = r.str("context", false);
    f.note = r.str("note", false);
    f.is_plural = r.boolean("is_plural", false);
    f.plural_text = r.str("plural_text", false);
    f.plural_replacement = r.str("plural_replacement", false);
    f.warnings = r.strings("warnings", r.get("warnings", false));
    // The fallback has to agree with the default of confidence in StringFinding, or records read
    // and records built in code would differ.
    f.confidence = r.str("confidence", false, "Medium");
    f.confidence_reason = r.str("confidence_reason", false);
    return f;
}

Language language_from_json(const json::Value& value) {
    FieldReader r(value, "Language");
    r.check_names(LANGUAGE_FIELDS);
    // Only code and name are required; a language without either map loads with no translations.
    Language l{.code = r.str("code"), .name = r.str("name")};
    l.translations = r.string_map("translations", false);
    l.plural_translations = r.list_map("plural_translations");
    return l;
}

AITranslateResult ai_result_from_json(const json::Value& value) {
    FieldReader r(value, "AITranslateResult");
    r.check_names(RESULT_FIELDS);
    // translations must be present, even if empty, while absent counters become 0, which summary
    // shows as usage unavailable when the total is among them.
    AITranslateResult result{.translations = r.string_map("translations", true)};
    result.prompt_tokens = r.integer("prompt_tokens", false);
    result.completion_tokens = r.integer("completion_tokens", false);
    result.total_tokens = r.integer("total_tokens", false);
    return result;
}

}  // namespace lingwell
