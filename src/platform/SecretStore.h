#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace ondrel::platform {

// Secrets (the access and refresh tokens) by name. They are kept out of the user
// defaults and out of every log; an implementation never writes a value anywhere
// but its own store.
//
// The process has one current store, the desktop's Secret Service unless another
// was installed with setCurrent (tests install a fake). Callable from any thread;
// calls block until the store has answered.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret stored under `name`, or nothing when there is none or the store
    // cannot be reached (that failure is logged).
    virtual std::optional<QString> get(const QString& name) = 0;

    // Stores `value` under `name`, replacing any earlier one. False (logged) when
    // the store cannot take it.
    virtual bool set(const QString& name, const QString& value) = 0;

    // Removes the secret under `name`. True when the store answered, whether or
    // not there was one; false (logged) when it cannot be reached.
    virtual bool remove(const QString& name) = 0;

    static std::shared_ptr<SecretStore> current();
    // Installs a store for the whole process; nullptr puts the Secret Service back.
    static void setCurrent(std::shared_ptr<SecretStore> store);
};

}  // namespace ondrel::platform
