// A settings.json that cannot be read is read as empty; before the next save replaces it, what
// it held is copied aside, once per content, so no hand-edited setting is lost to a typo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "model/settings.hpp"
#include "model_test_support.hpp"
#include "platform/atomic_file.hpp"

namespace lingwell {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchHome;

class DamagedSettings : public ScratchHome {
protected:
    std::vector<fs::path> copies() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(app_data()))
            if (e.path().filename().string().rfind("settings.json.damaged-", 0) == 0) out.push_back(e.path());
        return out;
    }
};

TEST_F(DamagedSettings, TheNextSaveKeepsACopyOfWhatTheFileHeld) {
    struct Case {
        const char* why;
        std::string text;
    };
    const Case cases[] = {{"a typo", "{\"ai_provider\": \"Gemini\", \"model\": \"x\",, \"api_key_Gemini\": \"k\"}"},
                          {"not an object", "[\"Gemini\"]"},
                          {"not UTF-8", "{\"model\": \"\xFF\"}"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(app_data());
        fs::create_directories(app_data());
        platform::write_file_atomic(settings_path(), c.text);
        ASSERT_TRUE(load_settings().empty());
        Settings chosen;
        chosen.insert_or_assign("ai_provider", "OpenAI");
        save_settings(chosen);
        save_settings(chosen);  // the copy is made once, before the damaged file is replaced
        const auto kept = copies();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(platform::read_file(kept[0]), c.text);
        EXPECT_EQ(load_settings().find("ai_provider")->as_string(), "OpenAI");
    }
}

TEST_F(DamagedSettings, AReadableFileIsNotCopied) {
    Settings chosen;
    chosen.insert_or_assign("model", "m");
    save_settings(chosen);
    save_settings(chosen);
    EXPECT_TRUE(copies().empty());
}

}  // namespace
}  // namespace lingwell
