/*
 * Keeps typed settings in two maps, stored values over registered defaults, and mirrors the stored
 * ones into an INI file. The stored map is filled from the file once, at construction; after that,
 * reads are answered from memory, and an accepted change goes through store, which updates the
 * map, writes the file and then calls the observers. One mutex guards the values and the file,
 * another the observer list, and neither is held while an observer runs. An unusable file raises
 * fileUnusable_, which makes the next write move it aside and rebuild it.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <utility>
#include <vector>

#include "platform/Log.h"

namespace ondrel::platform {

namespace {

// The INI section of each kind of value.
constexpr const char* kBool = "bool";
constexpr const char* kString = "string";
constexpr const char* kNumber = "number";
constexpr const char* kDate = "date";
constexpr const char* kData = "data";
constexpr const char* kSections[] = {kBool, kString, kNumber, kDate, kData};

// The kind of a value, or nullptr when it is none of the five. Integers are
// numbers and are kept as doubles.
const char* sectionOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return kBool;
        case QMetaType::QString:
            return kString;
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return kNumber;
        case QMetaType::QDateTime:
            return kDate;
        case QMetaType::QByteArray:
            return kData;
        default:
            return nullptr;
    }
}

// Brings a value to the form fromFile would give it after a reload, so that a key reads the same
// before and after a restart: an int 3 becomes the double 3.0 and a local time becomes the same
// instant in UTC. Integers beyond 2^53 can lose their last digits here.
QVariant normalised(const QVariant& value) {
    if (sectionOf(value) == kNumber) {
        return QVariant(value.toDouble());
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return QVariant(value.toDateTime().toUTC());
    }
    return value;
}

// Reads back a value as QSettings returns it from its section; an invalid
// QVariant when the text does not hold a value of that kind.
QVariant fromFile(const QString& section, const QVariant& raw) {
    // QSettings writes a bool to an INI file as text, so it comes back as a string. Just the two
    // exact words count: a hand-edited "True" or "1" is dropped as unreadable.
    if (section == QLatin1String(kBool)) {
        const QString text = raw.toString();
        if (text == QLatin1String("true")) {
            return true;
        }
        if (text == QLatin1String("false")) {
            return false;
        }
        return {};
    }
    if (section == QLatin1String(kString)) {
        return raw.typeId() == QMetaType::QString ? raw : QVariant();
    }
    if (section == QLatin1String(kNumber)) {
        bool ok = false;
        const double number = raw.toString().toDouble(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    if (section == QLatin1String(kDate)) {
        return raw.typeId() == QMetaType::QDateTime && raw.toDateTime().isValid()
                   ? QVariant(raw.toDateTime().toUTC())
                   : QVariant();
    }
    if (section == QLatin1String(kData)) {
        return raw.typeId() == QMetaType::QByteArray ? raw : QVariant();
    }
    return {};
}

std::string describe(const QString& path) {
    return path.toStdString();
}

std::unique_ptr<QSettings> openSettings(const QString& path) {
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings syncs itself later from its thread's event loop, which would touch
    // it outside our mutex. Every write syncs at once instead, so it gets no
    // events at all.
    settings->moveToThread(nullptr);
    return settings;
}

}  // namespace

// --- observers -----------------------------------------------------------------

struct UserDefaults::Registry {
    struct Entry {
        QString key;
        ObservingOptions options;
        std::shared_ptr<const Observer> observer;
    };
    std::mutex mutex;
    std::uint64_t nextId = 1;
    // Ordered by an id that only grows, so the observers of a key are called in the order they
    // were added. The observer is shared so that notify can still call it after its entry has been
    // erased.
    std::map<std::uint64_t, Entry> entries;
};

// --- the standard instance -------------------------------------------------------

namespace {

std::mutex& standardMutex() {
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: work on other threads may still use the defaults while the
// process's static objects go away.
std::vector<std::shared_ptr<UserDefaults>>& everStandard() {
    static auto* instances = new std::vector<std::shared_ptr<UserDefaults>>;
    return *instances;
}

// The current standard instance, or null when standard() has yet to build one. It owns nothing:
// everStandard holds the instance, and standardMutex must be held to read or change it.
UserDefaults*& standardInstance() {
    static UserDefaults* instance = nullptr;
    return instance;
}

}  // namespace

QString UserDefaults::standardFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/ondrel/ondrel.ini");
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    if (standardInstance() == nullptr) {
        everStandard().push_back(std::make_shared<UserDefaults>(standardFilePath()));
        standardInstance() = everStandard().back().get();
    }
    return *standardInstance();
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex());
    if (defaults) {
        everStandard().push_back(defaults);
    }
    standardInstance() = defaults.get();
}

// --- values ------------------------------------------------------------------------

UserDefaults::UserDefaults(const QString& filePath)
    : filePath_(filePath), registry_(std::make_shared<Registry>()) {
    load();
}

UserDefaults::~UserDefaults() = default;

// Runs from the constructor, before another thread can know the object, so it takes no lock. On an
// early return stored_ stays empty. A file that does not exist is no error: it yields no keys.
void UserDefaults::load() {
    const QFileInfo info(filePath_);
    settings_ = openSettings(filePath_);
    if (info.exists() && (!info.isFile() || !info.isReadable())) {
        log("UserDefaults: cannot read " + describe(filePath_) + ", using the defaults");
        fileUnusable_ = true;
        return;
    }
    switch (settings_->status()) {
        case QSettings::NoError:
            break;
        case QSettings::AccessError:
            log("UserDefaults: cannot read " + describe(filePath_) + ", using the defaults");
            fileUnusable_ = true;
            return;
        case QSettings::FormatError:
            log("UserDefaults: " + describe(filePath_) +
                " is corrupt, using the defaults; it is kept as " + describe(filePath_) +
                ".corrupt at the next change");
            fileUnusable_ = true;
            return;
    }
    int unreadable = 0;
    for (const QString& name : settings_->allKeys()) {
        // Splits at the first slash only, so a key may hold slashes itself: "number/ui/scale" is
        // section "number" and key "ui/scale". A name without a slash has no section and is
        // counted as unreadable.
        const qsizetype slash = name.indexOf(u'/');
        const QString section = slash < 0 ? QString() : name.left(slash);
        const QVariant value = fromFile(section, settings_->value(name));
        if (slash < 0 || !value.isValid()) {
            ++unreadable;
            continue;
        }
        stored_[name.mid(slash + 1)] = value;
    }
    if (unreadable > 0) {
        log("UserDefaults: ignored " + std::to_string(unreadable) + " unreadable value(s) in " +
            describe(filePath_));
    }
}

// Makes the file fit to be written, and returns false if the change can live in memory only. After
// a failed move fileUnusable_ stays set, so the next write tries again.
bool UserDefaults::prepareFileForWrite() {
    if (!fileUnusable_) {
        return true;
    }
    // The unusable file is moved aside, not lost, and a fresh one begins.
    settings_.reset();
    const QString aside = filePath_ + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (QFileInfo(filePath_).isFile() && !QFile::rename(filePath_, aside)) {
        log("UserDefaults: cannot move " + describe(filePath_) + " aside; changes stay in memory");
        settings_ = openSettings(filePath_);
        return false;
    }
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    settings_ = openSettings(filePath_);
    fileUnusable_ = false;
    // The new file starts empty, so the whole stored map goes in. That covers values kept in
    // memory by earlier failed moves as well as the change that store has just made to the map.
    for (const auto& [key, value] : stored_) {
        settings_->setValue(QLatin1String(sectionOf(value)) + u'/' + key, value);
    }
    return true;
}

void UserDefaults::store(const QString& key, const QVariant& value) {
    QVariant inForce;
    {
        std::lock_guard lock(mutex_);
        if (value.isValid()) {
            stored_[key] = value;
        } else {
            stored_.erase(key);
        }
        if (prepareFileForWrite()) {
            // The key may have been stored under another type. If "x" went from bool to string and
            // [bool] kept its line, load would find it twice and the one read last would win.
            for (const char* section : kSections) {
                settings_->remove(QLatin1String(section) + u'/' + key);
            }
            if (value.isValid()) {
                settings_->setValue(QLatin1String(sectionOf(value)) + u'/' + key, value);
            }
            settings_->sync();
            if (settings_->status() != QSettings::NoError) {
                log("UserDefaults: cannot write " + describe(filePath_));
            }
        }
        // Taken before the lock goes: a read after it could already see the next
        // writer's value, and this write's observers would be told that one.
        inForce = valueInForce(key);
    }
    // Called after the lock has gone, since std::mutex is not recursive and an observer reading
    // the same defaults would block itself. Two threads writing one key may therefore have their
    // calls arrive in either order.
    notify(key, inForce);
}

QVariant UserDefaults::valueInForce(const QString& key) const {
    if (const auto it = stored_.find(key); it != stored_.end()) {
        return it->second;
    }
    if (const auto it = registered_.find(key); it != registered_.end()) {
        return it->second;
    }
    return {};
}

void UserDefaults::notify(const QString& key, const QVariant& inForce) {
    std::vector<std::pair<ObservingOptions, std::shared_ptr<const Observer>>> observers;
    {
        // The matching observers are copied under the registry lock and called after it, so an
        // observer can add or remove observations. An observer removed after the copy still gets
        // this call, and one added during the calls is not told of this write.
        std::lock_guard lock(registry_->mutex);
        for (const auto& [id, entry] : registry_->entries) {
            if (entry.key == key) {
                observers.emplace_back(entry.options, entry.observer);
            }
        }
    }
    for (const auto& [options, observer] : observers) {
        (*observer)(
            Change{key, options.testFlag(ObservingOption::NewValue) ? inForce : QVariant(), false});
    }
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard lock(mutex_);
    return valueInForce(key);
}

bool UserDefaults::boolForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    const char* section = sectionOf(value);
    if (section == kBool) {
        return value.toBool();
    }
    if (section == kNumber) {
        return value.toDouble() != 0.0;
    }
    if (section == kString) {
        // Text is lower-cased before it is compared, so "YES" gives true while "on" gives false.
        const QString text = value.toString().toLower();
        return text == QLatin1String("true") || text == QLatin1String("yes") ||
               text == QLatin1String("1");
    }
    return false;
}

// Does no conversion, unlike boolForKey: a stored number or bool gives nullopt, the same as an
// absent key. The three getters below are as strict about their own kind.
std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<double> UserDefaults::numberForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (sectionOf(value) != kNumber) {
        return std::nullopt;
    }
    return value.toDouble();
}

std::optional<QDateTime> UserDefaults::dateForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QDateTime) {
        return std::nullopt;
    }
    return value.toDateTime();
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

void UserDefaults::setBool(const QString& key, bool value) {
    store(key, QVariant(value));
}

void UserDefaults::setString(const QString& key, const QString& value) {
    store(key, QVariant(value));
}

void UserDefaults::setNumber(const QString& key, double value) {
    store(key, QVariant(value));
}

void UserDefaults::setDate(const QString& key, const QDateTime& value) {
    // fromFile rejects an invalid date, so one that was stored would be lost at the next load. The
    // value already in force is left alone.
    if (!value.isValid()) {
        log("UserDefaults: refused an invalid date for \"" + key.toStdString() + "\"");
        return;
    }
    store(key, QVariant(value.toUTC()));
}

void UserDefaults::setData(const QString& key, const QByteArray& value) {
    store(key, QVariant(value));
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    // Has to come before the type check: an invalid QVariant has no section either, and would be
    // refused instead of removing the key.
    if (!value.isValid()) {
        store(key, QVariant());
        return;
    }
    if (sectionOf(value) == nullptr) {
        log("UserDefaults: refused a value of type " + std::string(value.typeName()) + " for \"" +
            key.toStdString() + "\"");
        return;
    }
    if (value.typeId() == QMetaType::QDateTime && !value.toDateTime().isValid()) {
        setDate(key, QDateTime());
        return;
    }
    store(key, normalised(value));
}

void UserDefaults::removeObjectForKey(const QString& key) {
    store(key, QVariant());
}

// Merges key by key: defaults registered earlier under other keys stay, and a refused value leaves
// the earlier default of its key in place.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (sectionOf(it.value()) == nullptr) {
            log("UserDefaults: refused a default of type " + std::string(it.value().typeName()) +
                " for \"" + it.key().toStdString() + "\"");
            continue;
        }
        registered_[it.key()] = normalised(it.value());
    }
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    if (fileUnusable_) {
        // Nothing of ours is in the file yet; it stays untouched until a change.
        return true;
    }
    // QSettings also takes in changes made to the file by other programs here, but stored_ is not
    // refilled, so reads go on giving this instance's own values.
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
        log("UserDefaults: cannot write " + describe(filePath_));
        return false;
    }
    return true;
}

Observation UserDefaults::addObserver(const QString& key, ObservingOptions options,
                                      Observer observer) {
    auto shared = std::make_shared<const Observer>(std::move(observer));
    std::uint64_t id = 0;
    {
        std::lock_guard lock(registry_->mutex);
        id = registry_->nextId++;
        // Entered before the initial call, so a write in between is not missed. A write on another
        // thread can thus reach the observer before or during its initial call, and the observer
        // must cope with that.
        registry_->entries.emplace(id, Registry::Entry{key, options, shared});
    }
    if (options.testFlag(ObservingOption::InitialValue)) {
        (*shared)(Change{
            key, options.testFlag(ObservingOption::NewValue) ? objectForKey(key) : QVariant(),
            true});
    }
    // Holds the registry weakly, so the observation may outlive the UserDefaults: once the
    // registry is gone there is nothing to erase.
    return Observation([weak = std::weak_ptr<Registry>(registry_), id] {
        if (auto registry = weak.lock()) {
            std::lock_guard lock(registry->mutex);
            registry->entries.erase(id);
        }
    });
}

}  // namespace ondrel::platform
