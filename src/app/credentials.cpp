// The credential store chosen once at start-up.
#include "app/credentials.hpp"

namespace lingwell {

namespace {
std::unique_ptr<platform::CredentialStore>& store() {
    static std::unique_ptr<platform::CredentialStore> s;
    return s;
}
}  // namespace

void open_credential_store() {
    try {
        store() = platform::open_system_credential_store();
    } catch (...) {
        // When opening throws, the assignment has not happened, so an earlier store would stay in
        // place without this reset.
        store().reset();
    }
}

bool credential_store_available() { return store() != nullptr; }

// The caller does not own the result; it dangles once the store is opened again or replaced.
platform::CredentialStore* credential_store() { return store().get(); }

void set_credential_store(std::unique_ptr<platform::CredentialStore> s) { store() = std::move(s); }

}  // namespace lingwell
