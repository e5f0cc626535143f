#pragma once

#include "platform/SecretStore.h"

namespace ondrel::platform {

// SecretStore on the desktop's Secret Service (gnome-keyring, KWallet) through
// libsecret, in the default collection. Every item carries Ondrel's schema and
// one attribute, "name". Without a Secret Service on the session bus each call
// fails and writes one line saying so.
class SecretServiceStore final : public SecretStore {
public:
    std::optional<QString> get(const QString& name) override;
    bool set(const QString& name, const QString& value) override;
    bool remove(const QString& name) override;
};

}  // namespace ondrel::platform
