// The translation screen's AI run: the missing translations of the current language sent to the
// AI service in batches of 25 on a background thread, behind the progress screen.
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

    // Empty texts are never sent: there is nothing to translate in them.
    std::vector<std::string> missing;
    for (const std::string& english : catalogs::unique_enabled_strings(state->findings)) {
        if (english.empty()) continue;
        const std::string* found = language->translations.find(english);
        if (found == nullptr || found->empty()) missing.push_back(english);
    }
    if (missing.empty()) {
        wxMessageBox(tr("There are no empty translations for this language."), tr("Nothing to translate"),
                     wxOK | wxICON_INFORMATION);
        return;
    }

    AccessibleGauge* gauge = show_progress_screen(tr("Translating using AI"), &LingwellFrame::show_translation_screen);
    const WidgetRef<wxGauge> gauge_ref = track<wxGauge>(gauge);
    // The worker reads its own copy of the language: the project is touched on this thread
    // only, in the completion, so a cancelled run leaves it exactly as it was.
    start_operation([this, code, language = *language, missing = std::move(missing), settings = *settings,
                     gauge_ref](BackgroundOperation& op) {
        OrderedMap<std::string> gathered;
        std::size_t translated_count = 0;
        try {
            AIEndpoints endpoints = ai_endpoints();
            endpoints.cancel = op.cancel_flag();
            const std::size_t total = missing.size();
            AITranslateResult usage_total{{}};
            for (std::size_t start = 0; start < total; start += AI_BATCH_SIZE) {
                const std::vector<std::string> batch(
                    missing.begin() + static_cast<std::ptrdiff_t>(start),
                    missing.begin() + static_cast<std::ptrdiff_t>(std::min(total, start + AI_BATCH_SIZE)));
                op.set_gauge(gauge_ref, static_cast<int>(static_cast<double>(start) /
                                                         static_cast<double>(std::max<std::size_t>(total, 1)) * 90));
                const AITranslateResult result = translate_with_ai(settings, batch, language, endpoints);
                usage_total.add(result);
                for (const std::string& english : batch) {
                    const std::string* translation = result.translations.find(english);
                    if (translation == nullptr || translation->empty()) continue;
                    gathered.insert_or_assign(english, *translation);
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
                    state->save();
                    mark_saved();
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

void LingwellFrame::take_ai_translations(const std::string& code, const OrderedMap<std::string>& translations) {
    Language* language = state->languages.find(code);
    if (language == nullptr) return;
    for (const auto& [english, translation] : translations) language->translations.insert_or_assign(english, translation);
}

}  // namespace lingwell::ui
