// Access to the operating system's credential store: one secret per service and user name
// (the Secret Service through libsecret on Linux, the Credential Manager on Windows). Every call
// is bounded in time, so a hanging or prompting keyring cannot freeze the caller.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "text/error.hpp"

namespace lingwell::platform {

class CredentialStoreError : public Error {
public:
    using Error::Error;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored secret; nullopt when there is none. Throws CredentialStoreError when the store
    // fails or does not answer in time.
    virtual std::optional<std::string> get(std::string_view service, std::string_view user) = 0;

    // Stores `secret`, replacing an earlier one under the same service and user. Throws
    // CredentialStoreError when the store refuses, fails or does not answer in time.
    virtual void set(std::string_view service, std::string_view user, std::string_view secret) = 0;
};

struct CredentialStoreTimeouts {
    std::chrono::milliseconds open{5000};
    std::chrono::milliseconds get{5000};
    std::chrono::milliseconds set{15000};  // longer: an unlock prompt may be open
};

// Opens the platform's store and checks that it answers. Throws CredentialStoreError when it
// cannot be reached (no D-Bus session, no Secret Service, time-out).
std::unique_ptr<CredentialStore> open_system_credential_store(CredentialStoreTimeouts timeouts = {});

}  // namespace lingwell::platform
