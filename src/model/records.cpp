// The two operations of AITranslateResult.
#include "model/records.hpp"

#include "app/i18n.hpp"
#include "text/format.hpp"

namespace lingwell {

// Combines the results of AI requests and words their token usage. In add, the other result's
// translation wins for a source text both contain, and summary reports the summed counters.
void AITranslateResult::add(const AITranslateResult& other) {
    for (const auto& [source, translation] : other.translations) translations.insert_or_assign(source, translation);
    prompt_tokens += other.prompt_tokens;
    completion_tokens += other.completion_tokens;
    total_tokens += other.total_tokens;
}

std::string AITranslateResult::summary() const {
    // A total of zero counts as no usage reported, even if the other two counters are set.
    if (total_tokens != 0) {
        return text::format_named(_("{total_tokens} total tokens ({prompt_tokens} input, {completion_tokens} output)"),
                                  {{"total_tokens", total_tokens},
                                   {"prompt_tokens", prompt_tokens},
                                   {"completion_tokens", completion_tokens}});
    }
    return _("token usage unavailable for this provider/model response");
}

}  // namespace lingwell
