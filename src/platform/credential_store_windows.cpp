// The credential store on Windows: generic credentials of the Credential Manager, one per
// service and user, the secret stored as UTF-16 as other Windows programs store passwords.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wincred.h>

#include <string>

#include "platform/credential_store.hpp"
#include "platform/windows_text.hpp"

namespace lingwell::platform {

namespace {

using detail::narrow;
using detail::widen;

// Both get and set build their key here, so the two must keep using the same form: user "ann" and
// service "mail" give "ann@mail". A changed form would no longer find the secrets stored so far.
std::wstring target_name(std::string_view service, std::string_view user) {
    return widen(user) + L"@" + widen(service);
}

class CredentialManagerStore final : public CredentialStore {
public:
    std::optional<std::string> get(std::string_view service, std::string_view user) override {
        PCREDENTIALW cred = nullptr;
        const std::wstring target = target_name(service, user);
        if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
            // Read straight after the failed call, before another Windows call can overwrite the
            // thread's last error.
            if (GetLastError() == ERROR_NOT_FOUND) return std::nullopt;
            throw CredentialStoreError("The credential store failed to read a secret.");
        }
        // The blob carries its length in bytes and no terminator, so 10 bytes make 5 wide
        // characters. The text is copied out before CredFree releases the memory it points into.
        std::wstring secret(reinterpret_cast<const wchar_t*>(cred->CredentialBlob),
                            cred->CredentialBlobSize / sizeof(wchar_t));
        CredFree(cred);
        return narrow(secret);
    }

    void set(std::string_view service, std::string_view user, std::string_view secret) override {
        std::wstring target = target_name(service, user);
        std::wstring wuser = widen(user);
        std::wstring wsecret = widen(secret);
        CREDENTIALW cred{};
        cred.Type = CRED_TYPE_GENERIC;
        // The structure borrows these pointers, so the local strings must stay alive and unchanged
        // until CredWriteW returns.
        cred.TargetName = target.data();
        cred.UserName = wuser.data();
        // Counted in bytes without a terminator, the inverse of the division in get: "abc" is
        // stored as 6 bytes.
        cred.CredentialBlobSize = static_cast<DWORD>(wsecret.size() * sizeof(wchar_t));
        cred.CredentialBlob = reinterpret_cast<LPBYTE>(wsecret.data());
        cred.Persist = CRED_PERSIST_ENTERPRISE;
        if (!CredWriteW(&cred, 0)) throw CredentialStoreError("The credential store refused the secret.");
    }
};

}  // namespace

std::unique_ptr<CredentialStore> open_system_credential_store(CredentialStoreTimeouts) {
    return std::make_unique<CredentialManagerStore>();
}

}  // namespace lingwell::platform

#endif  // _WIN32
