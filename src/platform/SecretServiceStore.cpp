/*
 * Keeps named secrets in the desktop keyring through libsecret's blocking calls. Each method
 * passes the name in UTF-8 as the lookup attribute under one shared schema, then hands the error
 * to failed(), which logs and frees it. The error has to be looked at before the result, because a
 * null or FALSE result alone does not tell a failure from an absent secret.
 */
#include "platform/SecretServiceStore.h"

// libsecret's headers declare a member named `signals`, which Qt defines away.
#undef signals
#include <libsecret/secret.h>

#include <string>

#include "platform/Log.h"

namespace ondrel::platform {

namespace {

const SecretSchema* ondrelSchema() {
    // The schema name and the attribute name are part of how items are matched, so changing either
    // would leave secrets already stored unfindable. The entry with a null name ends the attribute
    // list.
    static const SecretSchema schema = {"org.ondrel.Ondrel.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// One line per failed call. The message names the operation and the secret's
// name, never its value.
bool failed(GError* error, const char* what, const QString& name) {
    // A null error means the call went through. Otherwise this function takes over the error and
    // frees it, so callers must not touch it afterwards.
    if (error == nullptr) {
        return false;
    }
    log(std::string("SecretStore: cannot ") + what + " \"" + name.toStdString() +
        "\" in the Secret Service: " + error->message);
    g_error_free(error);
    return true;
}

}  // namespace

std::optional<QString> SecretServiceStore::get(const QString& name) {
    GError* error = nullptr;
    const QByteArray key = name.toUtf8();
    gchar* value = secret_password_lookup_sync(ondrelSchema(), nullptr, &error, "name",
                                               key.constData(), nullptr);
    if (failed(error, "read", name)) {
        return std::nullopt;
    }
    // No error and no value: nothing is stored under this name, which is a normal answer and is
    // not logged.
    if (value == nullptr) {
        return std::nullopt;
    }
    // fromUtf8 copies the text, so libsecret's buffer can be released right after;
    // secret_password_free also wipes it.
    QString result = QString::fromUtf8(value);
    secret_password_free(value);
    return result;
}

bool SecretServiceStore::set(const QString& name, const QString& value) {
    GError* error = nullptr;
    const QByteArray key = name.toUtf8();
    // The label is what keyring programs show to people; lookups go by the attribute.
    const QByteArray label = "Ondrel " + key;
    const QByteArray secret = value.toUtf8();
    const gboolean stored = secret_password_store_sync(
        ondrelSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
        &error, "name", key.constData(), nullptr);
    if (failed(error, "store", name)) {
        return false;
    }
    if (!stored) {
        log("SecretStore: the Secret Service refused to store \"" + name.toStdString() + "\"");
        return false;
    }
    return true;
}

bool SecretServiceStore::remove(const QString& name) {
    GError* error = nullptr;
    const QByteArray key = name.toUtf8();
    // FALSE without an error only means there was nothing to remove.
    secret_password_clear_sync(ondrelSchema(), nullptr, &error, "name", key.constData(), nullptr);
    return !failed(error, "remove", name);
}

}  // namespace ondrel::platform
