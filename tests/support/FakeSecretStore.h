#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <mutex>

#include "platform/SecretStore.h"

namespace ondrel::test {

// An in-memory SecretStore. setAvailable(false) makes every call fail as a
// desktop without a Secret Service does; refuseToStore(name) makes only the
// writes of that one secret fail, as a keyring that rejects an item does.
class FakeSecretStore final : public platform::SecretStore {
public:
    std::optional<QString> get(const QString& name) override;
    bool set(const QString& name, const QString& value) override;
    bool remove(const QString& name) override;

    void setAvailable(bool available);
    void refuseToStore(const QString& name);
    QMap<QString, QString> contents() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    QSet<QString> refused_;
    QMap<QString, QString> secrets_;
};

// Installs a FakeSecretStore as the process's store for the lifetime of the scope.
class FakeSecretStoreScope {
public:
    FakeSecretStoreScope();
    ~FakeSecretStoreScope();
    FakeSecretStoreScope(const FakeSecretStoreScope&) = delete;
    FakeSecretStoreScope& operator=(const FakeSecretStoreScope&) = delete;

    FakeSecretStore& store() { return *store_; }
    FakeSecretStore* operator->() { return store_.get(); }

private:
    std::shared_ptr<FakeSecretStore> store_;
};

}  // namespace ondrel::test
