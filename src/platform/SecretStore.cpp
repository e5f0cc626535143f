/*
 * Binds the process-wide slot to the Secret Service as its default; both functions forward to that
 * slot, which does the locking and creation.
 */
#include "platform/SecretStore.h"

#include "platform/ProcessWide.h"
#include "platform/SecretServiceStore.h"

namespace ondrel::platform {

using InstalledSecretStore = ProcessWide<SecretStore, SecretServiceStore>;

std::shared_ptr<SecretStore> SecretStore::current() {
    return InstalledSecretStore::current();
}

void SecretStore::setCurrent(std::shared_ptr<SecretStore> store) {
    InstalledSecretStore::setCurrent(std::move(store));
}

}  // namespace ondrel::platform
