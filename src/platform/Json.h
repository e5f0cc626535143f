#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace ondrel::platform {

// A read-only view of a parsed JSON document (the OAuth client file, token
// responses). Looking up a member or an element that is not there, or asking for
// a value of another kind, gives "absent" rather than an error; nothing here
// throws. Copies are cheap and share the document. Safe to read from any thread.
class Json {
public:
    // Any top-level value counts. Nothing (and `error`, when given, says why) when
    // the text is not JSON.
    static std::optional<Json> parse(const QByteArray& text, QString* error = nullptr);

    Json();  // absent

    // Whether there is a value here at all (JSON null counts as a value).
    bool exists() const { return node_ != nullptr; }

    // The member `name` of an object; absent for anything else.
    Json member(const QString& name) const;
    // The element at `index` of an array; absent for anything else.
    Json element(std::size_t index) const;

    // A string's text; nothing for any other kind.
    std::optional<QString> text() const;
    // An integer that fits 64 bits; nothing for any other kind (3.0 is a float).
    std::optional<qint64> integer() const;
    // True only for JSON null.
    bool isNull() const;

private:
    Json(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node);

    std::shared_ptr<const nlohmann::json> document_;
    const nlohmann::json* node_ = nullptr;
};

}  // namespace ondrel::platform
