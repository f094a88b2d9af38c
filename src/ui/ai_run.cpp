// The translation screen's AI run: the missing translations of the current language sent to the
// AI service in batches of 25 on a background thread, behind the progress screen; plural texts
// after the others, in requests of their own that fill every plural form.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <wx/msgdlg.h>

#include "ai/ai.hpp"
#include "catalogs/catalogs.hpp"
#include "ui/dialogs/dialog_text.hpp"
#include "ui/frame.hpp"
#include "ui/wx_text.hpp"

namespace lingwell::ui {

namespace {

constexpr std::size_t AI_BATCH_SIZE = 25;

}  // namespace

void LingwellFrame::on_ai_translate(wxCommandEvent&) {
    if (refuse_while_busy()) return;
    const std::optional<Settings> settings = ensure_ai_settings();
    if (!settings) return;
    const std::string code = state->current_language_code.value_or(std::string());
    const Language* language = state->languages.find(code);
    if (language == nullptr) return;

    // Plural texts go in a request of their own, which fills every form; a plural text counts as
    // missing while any of its forms is empty. Empty texts are never sent: there is nothing to
    // translate in them.
    const OrderedMap<std::string> plurals = plural_texts_by_singular(state->findings);
    const std::size_t form_count = plural_form_count(code);
    std::vector<std::string> missing;
    std::vector<PluralSource> missing_plurals;
    for (const std::string& english : catalogs::unique_enabled_strings(state->findings)) {
        if (english.empty()) continue;
        if (const std::string* plural = plurals.find(english)) {
            const std::vector<std::string> forms = stored_forms(*language, english, form_count);
            if (std::any_of(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(form_count),
                            [](const std::string& form) { return form.empty(); }))
                missing_plurals.emplace_back(english, *plural);
            continue;
        }
        const std::string* found = language->translations.find(english);
        if (found == nullptr || found->empty()) missing.push_back(english);
    }
    if (missing.empty() && missing_plurals.empty()) {
        wxMessageBox(tr("There are no empty translations for this language."), tr("Nothing to translate"),
                     wxOK | wxICON_INFORMATION);
        return;
    }

    AccessibleGauge* gauge = show_progress_screen(tr("Translating using AI"), &LingwellFrame::show_translation_screen);
    const WidgetRef<wxGauge> gauge_ref = track<wxGauge>(gauge);
    // The worker reads its own copy of the language: the project is touched on this thread
    // only, in the completion, so a cancelled run leaves it exactly as it was.
    start_operation([this, code, language = *language, missing = std::move(missing),
                     missing_plurals = std::move(missing_plurals), settings = *settings,
                     gauge_ref](BackgroundOperation& op) {
        AIRunResult gathered;
        std::size_t translated_count = 0;
        try {
            AIEndpoints endpoints = ai_endpoints();
            endpoints.cancel = op.cancel_flag();
            const std::size_t total = missing.size() + missing_plurals.size();
            auto show_progress = [&](std::size_t done) {
                op.set_gauge(gauge_ref, static_cast<int>(static_cast<double>(done) /
                                                         static_cast<double>(std::max<std::size_t>(total, 1)) * 90));
            };
            AITranslateResult usage_total{{}};
            for (std::size_t start = 0; start < missing.size(); start += AI_BATCH_SIZE) {
                const std::vector<std::string> batch(
                    missing.begin() + static_cast<std::ptrdiff_t>(start),
                    missing.begin() + static_cast<std::ptrdiff_t>(std::min(missing.size(), start + AI_BATCH_SIZE)));
                show_progress(start);
                const AITranslateResult result = translate_with_ai(settings, batch, language, endpoints);
                usage_total.add(result);
                for (const std::string& english : batch) {
                    const std::string* translation = result.translations.find(english);
                    if (translation == nullptr || translation->empty()) continue;
                    gathered.translations.insert_or_assign(english, *translation);
                    ++translated_count;
                }
                if (op.cancelled()) return;
            }
            for (std::size_t start = 0; start < missing_plurals.size(); start += AI_BATCH_SIZE) {
                const std::vector<PluralSource> batch(
                    missing_plurals.begin() + static_cast<std::ptrdiff_t>(start),
                    missing_plurals.begin() +
                        static_cast<std::ptrdiff_t>(std::min(missing_plurals.size(), start + AI_BATCH_SIZE)));
                show_progress(missing.size() + start);
                const AIPluralResult result = translate_plurals_with_ai(settings, batch, language, endpoints);
                AITranslateResult usage{{}};
                usage.prompt_tokens = result.prompt_tokens;
                usage.completion_tokens = result.completion_tokens;
                usage.total_tokens = result.total_tokens;
                usage_total.add(usage);
                for (const auto& [singular, forms] : result.translations) {
                    gathered.plural_translations.insert_or_assign(singular, forms);
                    ++translated_count;
                }
                if (op.cancelled()) return;
            }
            op.set_gauge(gauge_ref, 100);
            std::string text = fill_placeholder(lingwell::_("Translated {translated_count} string(s).\nAI usage: {value}"),
                                                "{translated_count}", std::to_string(translated_count));
            text = fill_placeholder(std::move(text), "{value}", usage_total.summary());
            op.complete([this, code, gathered = std::move(gathered), text] {
                take_ai_translations(code, gathered);
                try {
                    // Keeping another window's cache still keeps what the run brought back, on
                    // top of theirs and unsaved: replies cost money and time.
                    if (save_review_cache() == CacheSave::Reloaded && state->languages.contains(code)) {
                        take_ai_translations(code, gathered);
                        state->current_language_code = code;
                    }
                } catch (const std::exception& e) {
                    wxMessageBox(wx(e.what()), tr("AI translation failed"), wxOK | wxICON_ERROR);
                    show_translation_screen();
                    return;
                }
                show_translation_screen();
                wxMessageBox(wx(text), tr("AI translation complete"), wxOK | wxICON_INFORMATION);
            });
        } catch (const Cancelled&) {
            // Nothing to show and nothing to keep: the user asked for the run to stop.
        } catch (const std::exception& e) {
            // The batches that came back before the failure stay, unsaved.
            const std::string text = e.what();
            op.complete([this, code, gathered = std::move(gathered), text] {
                take_ai_translations(code, gathered);
                wxMessageBox(wx(text), tr("AI translation failed"), wxOK | wxICON_ERROR);
                show_translation_screen();
            });
        }
    });
}

void LingwellFrame::take_ai_translations(const std::string& code, const AIRunResult& result) {
    Language* language = state->languages.find(code);
    if (language == nullptr) return;
    for (const auto& [english, translation] : result.translations) language->translations.insert_or_assign(english, translation);
    const std::size_t count = plural_form_count(code);
    for (const auto& [singular, forms] : result.plural_translations) {
        // Forms the user filled stay; the reply fills the empty ones.
        std::vector<std::string> merged = stored_forms(*language, singular, count);
        for (std::size_t i = 0; i < forms.size() && i < merged.size(); ++i)
            if (merged[i].empty()) merged[i] = forms[i];
        language->plural_translations.insert_or_assign(singular, merged);
        const std::string* first = language->translations.find(singular);
        if ((first == nullptr || first->empty()) && !merged.empty())
            language->translations.insert_or_assign(singular, merged.front());
    }
}

}  // namespace lingwell::ui
