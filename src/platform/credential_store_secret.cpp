// The credential store on Linux and other free desktops: the Secret Service over D-Bus through
// libsecret, items in the default collection. libsecret's sync calls block while a prompt is
// open or a peer hangs, so each runs on a helper thread under a time-out and is cancelled then.
#ifndef _WIN32

#include <libsecret/secret.h>

#include <string>

#include "platform/bounded_call.hpp"
#include "platform/credential_store.hpp"

namespace lingwell::platform {

namespace {

// The generic schema other programs use for service/user secrets, so entries are shared with
// tools that follow the same convention.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

struct Cancellable {
    GCancellable* c = g_cancellable_new();
    ~Cancellable() { g_object_unref(c); }
    Cancellable() = default;
    Cancellable(const Cancellable&) = delete;
    Cancellable& operator=(const Cancellable&) = delete;
};

[[noreturn]] void fail(const char* what, GError* error) {
    std::string text = std::string("The credential store failed to ") + what;
    if (error) {
        text += ": ";
        text += error->message;
        g_error_free(error);
    }
    throw CredentialStoreError(text);
}

template <class R>
R bounded(const char* what, std::chrono::milliseconds timeout, std::function<R(GCancellable*)> work) {
    // The cancellable is shared with the helper thread, which may outlive this call.
    auto cancellable = std::make_shared<Cancellable>();
    auto r = detail::call_bounded<R>([cancellable, work = std::move(work)] { return work(cancellable->c); },
                                     [cancellable] { g_cancellable_cancel(cancellable->c); }, timeout);
    if (!r) throw CredentialStoreError(std::string("The credential store did not answer in time to ") + what);
    return std::move(*r);
}

class SecretServiceStore final : public CredentialStore {
public:
    SecretServiceStore(SecretService* service, CredentialStoreTimeouts timeouts)
        : service_(service), timeouts_(timeouts) {}
    ~SecretServiceStore() override {
        if (service_) g_object_unref(service_);
    }

    std::optional<std::string> get(std::string_view service, std::string_view user) override {
        std::string s(service), u(user);
        return bounded<std::optional<std::string>>(
            "read a secret", timeouts_.get, [s, u](GCancellable* c) -> std::optional<std::string> {
                GError* error = nullptr;
                gchar* secret = secret_password_lookup_sync(schema(), c, &error, "service", s.c_str(),
                                                            "username", u.c_str(), nullptr);
                if (error) fail("read a secret", error);
                if (!secret) return std::nullopt;
                std::string value(secret);
                secret_password_free(secret);
                return value;
            });
    }

    void set(std::string_view service, std::string_view user, std::string_view secret) override {
        std::string s(service), u(user), v(secret);
        std::string label = "Password for '" + u + "' on '" + s + "'";
        bounded<bool>("store a secret", timeouts_.set, [s, u, v, label](GCancellable* c) {
            GError* error = nullptr;
            gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                     v.c_str(), c, &error, "service", s.c_str(),
                                                     "username", u.c_str(), nullptr);
            if (error || !ok) fail("store a secret", error);
            return true;
        });
    }

private:
    SecretService* service_;
    CredentialStoreTimeouts timeouts_;
};

}  // namespace

std::unique_ptr<CredentialStore> open_system_credential_store(CredentialStoreTimeouts timeouts) {
    // Opening a session makes a real round trip, so a missing bus or service fails here.
    SecretService* service = bounded<SecretService*>("open", timeouts.open, [](GCancellable* c) {
        GError* error = nullptr;
        SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, c, &error);
        if (error || !s) {
            if (s) g_object_unref(s);
            fail("open", error);
        }
        return s;
    });
    return std::make_unique<SecretServiceStore>(service, timeouts);
}

}  // namespace lingwell::platform

#endif  // !_WIN32
