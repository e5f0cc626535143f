#include "platform/SecretStore.h"

#include <mutex>

#include "platform/SecretServiceStore.h"

namespace ondrel::platform {

namespace {

std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<SecretStore>& installedStore() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

}  // namespace

std::shared_ptr<SecretStore> SecretStore::current() {
    std::lock_guard lock(storeMutex());
    auto& store = installedStore();
    if (!store) {
        store = std::make_shared<SecretServiceStore>();
    }
    return store;
}

void SecretStore::setCurrent(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(storeMutex());
    installedStore() = std::move(store);
}

}  // namespace ondrel::platform
