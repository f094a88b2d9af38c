// Start-up around the toolkit's event loop, and the report of a failure that ends it.
#include "app/startup.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "app/credentials.hpp"
#include "app/i18n.hpp"

namespace lingwell {

namespace {
void report(const char* what) {
    std::string text = "lingwell: ";
    text += what;
    text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
}  // namespace

int run_startup(int argc, char** argv, const std::filesystem::path& locale_dir, const std::function<void()>& run_app) {
    try {
        // Comes first because the catalogs must be installed before any thread calls `_`; if it
        // throws, neither the credential store nor run_app is reached.
        install_translation(argc, argv, locale_dir);
        open_credential_store();
        run_app();
        return 0;
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        // What lands here does not derive from std::exception, so it has no what() to print.
        report("unknown failure");
    }
    return 1;
}

int run_startup(int argc, char** argv, const std::function<void()>& run_app) {
    try {
        // This try covers default_locale_dir(), which runs before the other overload is entered;
        // that one reports its own failures and returns 1.
        return run_startup(argc, argv, default_locale_dir(), run_app);
    } catch (const std::exception& e) {
        report(e.what());
    }
    return 1;
}

}  // namespace lingwell
