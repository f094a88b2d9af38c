// The Save command of the languages and translation screens: the review cache, then the
// language catalogs of the generated output, and its messages.
#include <cstdlib>
#include <filesystem>

#include "model/project_state.hpp"
#include "support/platform_text.hpp"
#include "workflow_fixture.hpp"

namespace lingwell::ui {
namespace {

using namespace test;

// Save is tested without a load: SetUp fills frame->state by hand, and each test adds its
// languages and output folder, opens a screen and presses Save. The results are then read from the
// message box, the review cache and the .po and .mo files. The state has to be complete before the
// press, since Save works from it.
class SaveTest : public WorkflowTest {
protected:
    void SetUp() override {
        // Comes first, as it creates both the root folder and the frame used below.
        WorkflowTest::SetUp();
        frame->state->root_path = root / "project";
        frame->state->single_file_mode = false;
        frame->state->files.insert_or_assign("app.py", "print('Hello')\n");
        // Columns count from 0 and the end is exclusive: in print('Hello') the opening quote is at
        // 6 and the closing one at 12, so 6 to 13 covers the literal with its quotes.
        frame->state->findings.push_back(StringFinding{1, "app.py", "Hello", 1, 6, 1, 13, "_(\"Hello\")"});
    }
    std::filesystem::path cache() const { return *frame->state->project_path(); }
    // Returns a fresh path, so a caller may change its extension in place to get the .mo beside
    // it.
    std::filesystem::path po(const std::filesystem::path& out, const char* code) const {
        return out / "locale" / code / "LC_MESSAGES" / "messages.po";
    }
};

using workflow_save = SaveTest;

// Compiling needs both a remembered output folder and a language. The test takes away one at a
// time and expects the same message for both cases.
TEST_F(workflow_save, WithoutOutputOrLanguagesOnlyTheCacheIsWritten) {
    ModalAnswers answers;
    const char* const not_yet =
        "Project saved. Apply generated output once to create the locale folder before compiling .mo files.";
    frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].message, not_yet);
    EXPECT_EQ(answers.boxes[0].caption, "Saved");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_INFORMATION);
    EXPECT_TRUE(std::filesystem::exists(cache()));
    // Save does not create the output tree by itself.
    EXPECT_FALSE(std::filesystem::exists(documents() / "lingwell"));
    EXPECT_EQ(title(), "Languages") << "the screen stays";

    // An output folder but no language: the same message.
    frame->state->languages.clear();
    // Now the output folder is set and the language list is empty, the reverse of the first case.
    frame->state->last_output_dir = frame->state->output_dir();
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].message, not_yet);
}

TEST_F(workflow_save, CompilesEveryLanguageAgainEvenIntoADeletedOutput) {
    ModalAnswers answers;
    const auto out = frame->state->output_dir();
    // The folder is only remembered, not present on disk, so the first Save already has to create
    // the whole tree.
    frame->state->last_output_dir = out;
    // Code and name are the same here, which gives the heading "Translations for de" below.
    for (const char* code : {"de", "fr", "pt_BR"}) frame->state->languages.insert_or_assign(code, Language{code, code, {}});
    frame->state->languages.at("de").translations["Hello"] = "Hallo";
    frame->state->current_language_code = "de";
    frame->show_translation_screen();
    ASSERT_TRUE(wait_for_screen("Translations for de"));
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 1u);
    // The count covers fr and pt_BR too, although they have no translations.
    EXPECT_EQ(answers.boxes[0].message, "Project saved and compiled 3 language catalog(s).");
    EXPECT_EQ(answers.boxes[0].caption, "Saved");
    for (const char* code : {"de", "fr", "pt_BR"}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(std::filesystem::exists(po(out, code)));
        EXPECT_TRUE(std::filesystem::exists(po(out, code).replace_extension(".mo")));
    }
    EXPECT_NE(read_file(po(out, "de")).find("msgstr \"Hallo\""), std::string::npos);
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(root / "project", false));
    EXPECT_EQ(reread.languages.at("de").translations.at("Hello"), "Hallo");

    // A new text, so a match after the second Save cannot come from the first one.
    frame->state->languages.at("de").translations["Hello"] = "Guten Tag";
    std::filesystem::remove_all(out);
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].message, "Project saved and compiled 3 language catalog(s).");
    EXPECT_NE(read_file(po(out, "de")).find("msgstr \"Guten Tag\""), std::string::npos);
    EXPECT_EQ(title(), "Translations for de");
}

TEST_F(workflow_save, FailuresAreReported) {
    ModalAnswers answers;
    const auto out = frame->state->output_dir();
    frame->state->last_output_dir = out;
    frame->state->languages.insert_or_assign("de", Language{"de", "German", {}});
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));

    // The review cache cannot be written (a folder stands in its place): nothing is compiled.
    std::filesystem::create_directories(cache());
    // Save writes the cache before the catalogs, so a failure here must stop it before it touches
    // the output folder.
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].caption, "Save failed");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(answers.boxes[0].message.empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    // Clears the way for the cache, so that the next Save gets as far as the catalogs.
    std::filesystem::remove_all(cache());

    // A catalog cannot be written: reported, with the review cache already saved.
    write_file(out / "locale", "a file in the way");
    // With a file named locale, the folders locale/de/LC_MESSAGES cannot be created.
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 2u);
    EXPECT_EQ(answers.boxes[1].caption, "Save failed");
    // Tests for a regular file, since a folder stood at this path earlier and mere existence would
    // say less.
    EXPECT_TRUE(std::filesystem::is_regular_file(cache()));
    EXPECT_EQ(title(), "Languages");
}

// Translations msgfmt --check would refuse are written untranslated, and Save names them instead
// of reporting plain success; the review cache keeps what was typed.
TEST_F(workflow_save, NamesWhatIsLeftOutOfTheCatalogs) {
    ModalAnswers answers;
    const auto out = frame->state->output_dir();
    frame->state->last_output_dir = out;
    // Columns 0 to 8 span the literal as typed: Done, the two characters of the escape and two
    // quotes.
    StringFinding plural{2, "app.py", "Done\n", 2, 0, 2, 8, "_(\"Done\\n\")"};
    plural.is_plural = true;
    plural.plural_text = "All done\n";
    frame->state->findings.push_back(plural);
    Language de{"de", "German", {}};
    de.translations["Hello"] = "Hallo\n";
    // The first form ends in a line feed just as the text does, so the empty second form is the
    // sole reason to leave this entry out.
    de.plural_translations.insert_or_assign("Done\n", std::vector<std::string>{"Fertig\n", ""});
    frame->state->languages.insert_or_assign("de", de);
    frame->show_languages_screen();
    ASSERT_TRUE(wait_for_screen("Languages"));
    press("Save");
    ASSERT_EQ(answers.boxes.size(), 1u);
    // The catalog still counts as compiled, since single entries are dropped and not the language.
    // The text "Done\n" is named without its line feed.
    EXPECT_EQ(answers.boxes[0].message,
              "Project saved and compiled 1 language catalog(s).\n\n"
              "Left out of the catalogs, since GNU msgfmt would refuse them as they stand (the project keeps what "
              "was typed):\n"
              "de: \"Hello\": the translation and the text differ in a trailing line feed\n"
              "de: \"Done\": not every plural form is translated");
    EXPECT_EQ(answers.boxes[0].caption, "Saved");
    EXPECT_TRUE(answers.boxes[0].style & wxICON_WARNING);
    const std::string text = read_file(po(out, "de"));
    EXPECT_NE(text.find(platform_text::line_ends("msgid \"Hello\"\nmsgstr \"\"\n")), std::string::npos) << text;
    // Both forms are blank: one missing form drops the whole entry, including the "Fertig" that
    // was typed.
    EXPECT_NE(text.find(platform_text::line_ends("msgstr[0] \"\"\nmsgstr[1] \"\"\n")), std::string::npos) << text;
    // The shell returns 0 only if msgfmt can be run; on a machine without it this check is skipped
    // and the others still count.
    if (std::system("msgfmt --version >/dev/null 2>&1") == 0) {
        const std::string check = "msgfmt --check -o /dev/null '" + po(out, "de").string() + "'";
        EXPECT_EQ(std::system(check.c_str()), 0);
    }
    ProjectState reread;
    ASSERT_TRUE(reread.load_for_root(root / "project", false));
    // Compares the whole language, so the refused translations and the empty plural form must come
    // back from the cache as typed.
    EXPECT_EQ(reread.languages.at("de"), de);
}

}  // namespace
}  // namespace lingwell::ui
