// The system credential store for real (the test session's gnome-keyring through the Secret
// Service; the Credential Manager on Windows): store, read and replace a secret; and on the
// Secret Service, a bus that leads nowhere or a service that stalls fails instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "platform/credential_store.hpp"

namespace lingwell::platform {
namespace {

bool in_test_session() {
    const char* v = std::getenv("LINGWELL_IN_TEST_SESSION");
    return v && std::string(v) == "1";
}

TEST(CredentialStore, StoreReadAndReplaceInTheRealKeyring) {
    std::unique_ptr<CredentialStore> store;
    try {
        store = open_system_credential_store();
    } catch (const CredentialStoreError& e) {
        if (in_test_session()) FAIL() << "the test session's keyring is unreachable: " << e.what();
        GTEST_SKIP() << "no Secret Service here (run under scripts/test-session): " << e.what();
    }
    const std::string service = "AshgroveLabs.Lingwell.test" + std::to_string(std::random_device{}());
    EXPECT_EQ(store->get(service, "OpenAI"), std::nullopt);
    store->set(service, "OpenAI", "sk-first");
    store->set(service, "Gemini", "gm-ключ");
    EXPECT_EQ(store->get(service, "OpenAI"), "sk-first");
    store->set(service, "OpenAI", "sk-second");
    EXPECT_EQ(store->get(service, "OpenAI"), "sk-second");
    EXPECT_EQ(store->get(service, "Gemini"), "gm-ключ");
    EXPECT_EQ(store->get(service, "OpenRouter"), std::nullopt);
    // A fresh connection sees what the first one stored.
    EXPECT_EQ(open_system_credential_store()->get(service, "OpenAI"), "sk-second");
}

#ifndef _WIN32
TEST(CredentialStore, UnreachableBusFailsWithoutHanging) {
    if (!std::getenv("LINGWELL_DEAD_BUS_CHILD")) {
        // A child process, so this process's own bus connection is not touched.
        const std::string command =
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lingwell-bus LINGWELL_DEAD_BUS_CHILD=1 timeout 60 "
            "/proc/self/exe --gtest_filter=CredentialStore.UnreachableBusFailsWithoutHanging >/dev/null 2>&1";
        std::string resolved = command;
        resolved.replace(resolved.find("/proc/self/exe"), 14, std::filesystem::read_symlink("/proc/self/exe").string());
        EXPECT_EQ(std::system(resolved.c_str()), 0);
        return;
    }
    CredentialStoreTimeouts short_timeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000),
                                           std::chrono::milliseconds(2000)};
    EXPECT_THROW(open_system_credential_store(short_timeouts), CredentialStoreError);
}

// A Secret Service that takes calls and never answers: opening, reading and storing each give
// up after their time-out instead of blocking the caller. The service and this test's child run
// on a private bus.
TEST(CredentialStore, StalledServiceTimesOut) {
    if (!std::getenv("LINGWELL_STALLED_CHILD")) {
        const char* python = "/usr/bin/python3";
        if (std::system("/usr/bin/python3 -c 'import gi' >/dev/null 2>&1") != 0 ||
            std::system("command -v dbus-run-session >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "needs dbus-run-session and Debian's python3 with python3-gi";
        const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string fake = std::string(LINGWELL_SOURCE_DIR) + "/tests/platform/fixtures/stalled_secret_service.py";
        for (const char* mode : {"all", "after-open"}) {
            SCOPED_TRACE(mode);
            const std::string command = std::string("LINGWELL_STALLED_CHILD=") + mode + " timeout 120 dbus-run-session -- " +
                                        python + " '" + fake + "' " + mode + " '" + exe +
                                        "' --gtest_filter=CredentialStore.StalledServiceTimesOut";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
        return;
    }
    using std::chrono::milliseconds;
    const CredentialStoreTimeouts timeouts{milliseconds(800), milliseconds(800), milliseconds(800)};
    const auto start = std::chrono::steady_clock::now();
    if (std::string(std::getenv("LINGWELL_STALLED_CHILD")) == "all") {
        EXPECT_THROW(open_system_credential_store(timeouts), CredentialStoreError);
    } else {
        auto store = open_system_credential_store(timeouts);
        EXPECT_THROW(store->get("AshgroveLabs.Lingwell", "OpenAI"), CredentialStoreError);
        EXPECT_THROW(store->set("AshgroveLabs.Lingwell", "OpenAI", "k"), CredentialStoreError);
    }
    // Each call may take its time-out plus the grace for cancelling; far from forever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
#endif  // !_WIN32

}  // namespace
}  // namespace lingwell::platform
