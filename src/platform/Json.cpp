/*
 * Parses text into one immutable, shared document and hands out views that point at nodes inside
 * it. Each successful lookup passes the shared pointer on, so a child view stays valid after its
 * parent is gone. A failed lookup gives a view without a node, which every accessor accepts, so
 * chained lookups need no checks in between.
 */
#include "platform/Json.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace ondrel::platform {

Json::Json() = default;

Json::Json(std::shared_ptr<const nlohmann::json> document, const nlohmann::json* node)
    : document_(std::move(document)), node_(node) {}

std::optional<Json> Json::parse(const QByteArray& text, QString* error) {
    try {
        auto document =
            std::make_shared<const nlohmann::json>(nlohmann::json::parse(text.begin(), text.end()));
        // Taken before the move below empties `document`; the node itself does not move.
        const nlohmann::json* root = document.get();
        return Json(std::move(document), root);
    } catch (const std::exception& e) {
        if (error != nullptr) {
            *error = QString::fromUtf8(e.what());
        }
        return std::nullopt;
    }
}

Json Json::member(const QString& name) const {
    if (node_ == nullptr || !node_->is_object()) {
        return {};
    }
    const auto it = node_->find(name.toStdString());
    if (it == node_->end()) {
        return {};
    }
    return Json(document_, &*it);
}

Json Json::element(std::size_t index) const {
    if (node_ == nullptr || !node_->is_array() || index >= node_->size()) {
        return {};
    }
    // The const operator[] does no range check, so the test above must come first.
    return Json(document_, &(*node_)[index]);
}

std::optional<QString> Json::text() const {
    if (node_ == nullptr || !node_->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(node_->get_ref<const std::string&>());
}

std::optional<qint64> Json::integer() const {
    if (node_ == nullptr) {
        return std::nullopt;
    }
    // The parser stores non-negative integers as unsigned and negative ones as signed.
    // is_number_integer is true for both, so unsigned is tested first: 9223372036854775808 gives
    // nothing here instead of wrapping to a negative number.
    if (node_->is_number_unsigned()) {
        const auto value = node_->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return static_cast<qint64>(value);
    }
    if (node_->is_number_integer()) {
        return node_->get<std::int64_t>();
    }
    return std::nullopt;
}

bool Json::isNull() const {
    return node_ != nullptr && node_->is_null();
}

}  // namespace ondrel::platform
