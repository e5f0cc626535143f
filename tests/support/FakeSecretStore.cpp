/*
 * Keeps secrets in a map behind a mutex, with an availability switch and a set of refused names
 * that decide whether a call succeeds. The scope class installs one store for the process and
 * clears it on leaving.
 */
#include "support/FakeSecretStore.h"

namespace ondrel::test {

std::optional<QString> FakeSecretStore::get(const QString& name) {
    std::lock_guard lock(mutex_);
    // The separate check for the name keeps a stored empty value distinct from a missing one.
    if (!available_ || !secrets_.contains(name)) {
        return std::nullopt;
    }
    return secrets_.value(name);
}

bool FakeSecretStore::set(const QString& name, const QString& value) {
    std::lock_guard lock(mutex_);
    // A refused write leaves an earlier value in place, and that value can still be read and
    // removed.
    if (!available_ || refused_.contains(name)) {
        return false;
    }
    secrets_.insert(name, value);
    return true;
}

bool FakeSecretStore::remove(const QString& name) {
    std::lock_guard lock(mutex_);
    if (!available_) {
        return false;
    }
    // Removing a name that is not stored also counts as success.
    secrets_.remove(name);
    return true;
}

void FakeSecretStore::setAvailable(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeSecretStore::refuseToStore(const QString& name) {
    std::lock_guard lock(mutex_);
    refused_.insert(name);
}

QMap<QString, QString> FakeSecretStore::contents() const {
    std::lock_guard lock(mutex_);
    return secrets_;
}

FakeSecretStoreScope::FakeSecretStoreScope() : store_(std::make_shared<FakeSecretStore>()) {
    platform::SecretStore::setCurrent(store_);
}

FakeSecretStoreScope::~FakeSecretStoreScope() {
    platform::SecretStore::setCurrent(nullptr);
}

}  // namespace ondrel::test
