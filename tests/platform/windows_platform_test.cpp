// The Windows code of the platform layer and the program's folders, run under Wine by the
// mingw-w64 build: UTF-8 <-> UTF-16 at the wide API, the environment and the known folders with
// non-ASCII names, atomic writes with CR LF line ends, and what the Credential Manager really
// holds after a store.
#ifdef _WIN32

#include <gtest/gtest.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincred.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/names.hpp"
#include "platform/atomic_file.hpp"
#include "platform/credential_store.hpp"
#include "platform/environment.hpp"
#include "platform/windows_text.hpp"
#include "text/error.hpp"

namespace lingwell::platform {
namespace {

namespace fs = std::filesystem;
using detail::narrow;
using detail::widen;

// "Grüße ключ 😀" in UTF-8 and UTF-16.
const std::string MIXED = "Gr\xC3\xBC\xC3\x9F" "e \xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xF0\x9F\x98\x80";
const std::wstring MIXED_W = L"Gr\u00FC\u00DFe \u043A\u043B\u044E\u0447 \xD83D\xDE00";

// Sets environment variables for one test through the wide API and restores them after.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            SetEnvironmentVariableW(it->first.c_str(), it->second ? it->second->c_str() : nullptr);
    }
    void set(const std::wstring& name, const std::optional<std::wstring>& value) {
        std::optional<std::wstring> old;
        if (DWORD n = GetEnvironmentVariableW(name.c_str(), nullptr, 0); n > 0) {
            std::wstring buf(n, L'\0');
            buf.resize(GetEnvironmentVariableW(name.c_str(), buf.data(), n));
            old = buf;
        }
        saved_.emplace_back(name, old);
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// A fresh folder with a non-ASCII name below the temporary folder, removed after the test.
class WindowsFolders : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / (L"lingwell-\u00FC\u043A-" + std::to_wstring(std::random_device{}()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
    ScopedEnv env_;
};

TEST(WindowsText, Utf8AndUtf16RoundTrip) {
    EXPECT_EQ(widen(""), L"");
    EXPECT_EQ(narrow(L""), "");
    EXPECT_EQ(widen(MIXED), MIXED_W);  // U+1F600 as a surrogate pair
    EXPECT_EQ(narrow(MIXED_W), MIXED);
    EXPECT_EQ(widen(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));  // NUL inside stays
    // A byte that is not UTF-8 becomes U+FFFD instead of cutting the text short.
    EXPECT_EQ(widen("a\xFF" "b"), L"a\uFFFDb");
}

TEST(WindowsText, PathsCarryUtf8Unchanged) {
    const fs::path p = path_from_utf8(MIXED + "\\x.py");
    EXPECT_EQ(p.wstring(), MIXED_W + L"\\x.py");
    EXPECT_EQ(path_to_utf8(p), MIXED + "\\x.py");
    EXPECT_EQ(path_to_utf8(p.filename()), "x.py");
    EXPECT_EQ(path_to_utf8(fs::path(L"C:\\Users\\J\u00FCrgen")), "C:\\Users\\J\xC3\xBCrgen");
}

TEST(WindowsEnvironment, ValuesThroughTheWideApi) {
    ScopedEnv env;
    env.set(L"LINGWELL_TEST_\u00DC", MIXED_W);
    EXPECT_EQ(get_env("LINGWELL_TEST_\xC3\x9C"), MIXED);
    env.set(L"LINGWELL_TEST_UNSET", std::nullopt);
    EXPECT_EQ(get_env("LINGWELL_TEST_UNSET"), std::nullopt);
    env.set(L"LINGWELL_TEST_EMPTY", L"");
    EXPECT_EQ(get_env("LINGWELL_TEST_EMPTY"), "");  // set but empty is a value
    const std::wstring long_value(5000, L'\u00E9');
    env.set(L"LINGWELL_TEST_LONG", long_value);
    EXPECT_EQ(get_env("LINGWELL_TEST_LONG"), narrow(long_value));
}

TEST(WindowsEnvironment, HomeFromUserProfileThenDriveAndPath) {
    ScopedEnv env;
    env.set(L"USERPROFILE", L"C:\\Users\\J\u00FCrgen");
    EXPECT_EQ(home_dir(), fs::path(L"C:\\Users\\J\u00FCrgen"));
    env.set(L"USERPROFILE", L"");
    env.set(L"HOMEDRIVE", L"D:");
    env.set(L"HOMEPATH", L"\\Home\\\u043A");
    EXPECT_EQ(home_dir(), fs::path(L"D:\\Home\\\u043A"));
    env.set(L"USERPROFILE", std::nullopt);
    env.set(L"HOMEDRIVE", std::nullopt);
    EXPECT_THROW(home_dir(), Error);
}

TEST(WindowsEnvironment, ExecutableDirHoldsThisProgram) {
    const fs::path dir = executable_dir();
    EXPECT_TRUE(dir.is_absolute());
    EXPECT_TRUE(fs::exists(dir / "platform_tests.exe"));
}

TEST_F(WindowsFolders, AppDataAndDocumentsBelowNonAsciiFolders) {
    env_.set(L"APPDATA", (dir_ / L"Roaming \u043A").wstring());
    const fs::path app = app_data_dir();
    EXPECT_EQ(app, dir_ / L"Roaming \u043A" / L"Ashgrove Labs" / L"Lingwell");
    EXPECT_TRUE(fs::is_directory(app));

    env_.set(L"APPDATA", std::nullopt);
    env_.set(L"USERPROFILE", (dir_ / L"J\u00FCrgen").wstring());
    fs::create_directories(dir_ / L"J\u00FCrgen");
    EXPECT_EQ(app_data_dir(), dir_ / L"J\u00FCrgen" / L"AppData" / L"Roaming" / L"Ashgrove Labs" / L"Lingwell");
    EXPECT_EQ(documents_dir(), dir_ / L"J\u00FCrgen");  // no Documents yet: the home itself
    fs::create_directories(dir_ / L"J\u00FCrgen" / L"Documents");
    EXPECT_EQ(documents_dir(), dir_ / L"J\u00FCrgen" / L"Documents");
}

TEST_F(WindowsFolders, AtomicWritesUseCrLfAndLeaveNoTemporaryFile) {
    const fs::path target = dir_ / (MIXED_W + L".po");
    write_text_atomic(target, "msgid \"a\"\nmsgstr \"\xC3\xA4\"\n\n");
    EXPECT_EQ(read_file(target), "msgid \"a\"\r\nmsgstr \"\xC3\xA4\"\r\n\r\n");
    write_text_atomic(target, "second\n");  // replaces the file in place
    EXPECT_EQ(read_file(target), "second\r\n");
    write_text_atomic(target, "");
    EXPECT_EQ(read_file(target), "");
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path());
    EXPECT_EQ(left, std::vector<fs::path>{target});

    // A missing folder fails, naming the path, and leaves nothing behind.
    const fs::path missing = dir_ / L"missing" / L"x.txt";
    try {
        write_text_atomic(missing, "x\n");
        ADD_FAILURE() << "written into a missing folder";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(path_to_utf8(missing)), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir_ / L"missing"));
    EXPECT_THROW(read_file(missing), Error);
}

TEST(WindowsCredentialManager, SecretsAreGenericUtf16Credentials) {
    auto store = open_system_credential_store();
    const std::string service = "AshgroveLabs.Lingwell.test" + std::to_string(std::random_device{}());
    store->set(service, "Gemini", "gm-\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xF0\x9F\x98\x80");

    PCREDENTIALW cred = nullptr;
    const std::wstring target = L"Gemini@" + widen(service);
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred));
    const std::wstring expected = L"gm-\u043A\u043B\u044E\u0447 \xD83D\xDE00";
    EXPECT_EQ(std::wstring(cred->UserName), L"Gemini");
    ASSERT_EQ(cred->CredentialBlobSize, expected.size() * sizeof(wchar_t));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(cred->CredentialBlob), expected.size()), expected);
    CredFree(cred);

    // Replacing keeps one credential; an empty secret is a secret; other users are apart.
    store->set(service, "Gemini", "second");
    EXPECT_EQ(store->get(service, "Gemini"), "second");
    store->set(service, "OpenAI", "");
    EXPECT_EQ(store->get(service, "OpenAI"), "");
    EXPECT_EQ(store->get(service, "OpenRouter"), std::nullopt);
    DWORD count = 0, ours = 0;
    PCREDENTIALW* all = nullptr;
    ASSERT_TRUE(CredEnumerateW(nullptr, 0, &count, &all));
    const std::wstring suffix = L"@" + widen(service);
    for (DWORD i = 0; i < count; ++i) {
        const std::wstring name = all[i]->TargetName;
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ++ours;
    }
    CredFree(all);
    EXPECT_EQ(ours, 2u);

    for (const wchar_t* user : {L"Gemini@", L"OpenAI@"}) CredDeleteW((user + widen(service)).c_str(), CRED_TYPE_GENERIC, 0);
    EXPECT_EQ(store->get(service, "Gemini"), std::nullopt);
}

}  // namespace
}  // namespace lingwell::platform

#endif  // _WIN32
