// The credential store the program opened at start-up, or none: decided once, before any
// thread starts, and unchanged for the whole run.
#pragma once

#include <memory>

#include "platform/credential_store.hpp"

namespace lingwell {

// Start-up: tries to open the system credential store; any failure leaves it absent. Never
// throws, reports nothing.
void open_credential_store();

bool credential_store_available();

// The opened store, or nullptr when it is absent.
platform::CredentialStore* credential_store();

// Replaces the store (nullptr: absent). Before threads only; meant for tests.
void set_credential_store(std::unique_ptr<platform::CredentialStore> store);

}  // namespace lingwell
