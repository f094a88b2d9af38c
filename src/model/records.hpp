// The shared records that carry a project's data between the subsystems: one candidate string
// (StringFinding), one target language (Language) and the outcome of AI requests (AITranslateResult).
// Members stand in their documented field order, so they can be built by position or with
// designated initialisers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/ordered_map.hpp"

namespace lingwell {

struct StringFinding {
    std::int64_t id;
    std::string file_path;
    std::string text;
    std::int64_t line;
    std::int64_t col;
    std::int64_t end_line;
    std::int64_t end_col;
    std::string replacement;
    bool enabled = true;
    std::string context = {};
    std::string note = {};
    bool is_plural = false;
    std::string plural_text = {};
    std::string plural_replacement = {};
    std::vector<std::string> warnings = {};
    std::string confidence = "Medium";
    std::string confidence_reason = {};

    bool operator==(const StringFinding&) const = default;
};

struct Language {
    std::string code;
    std::string name;
    OrderedMap<std::string> translations = {};
    OrderedMap<std::vector<std::string>> plural_translations = {};

    bool operator==(const Language&) const = default;
};

struct AITranslateResult {
    OrderedMap<std::string> translations;
    std::int64_t prompt_tokens = 0;
    std::int64_t completion_tokens = 0;
    std::int64_t total_tokens = 0;

    // Merges another result into this one: translations by key (existing keys keep their place),
    // counters summed.
    void add(const AITranslateResult& other);
    // The token usage as shown to the user, through the program's translation.
    std::string summary() const;

    bool operator==(const AITranslateResult&) const = default;
};

}  // namespace lingwell
