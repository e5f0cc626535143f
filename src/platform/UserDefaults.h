#pragma once

#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Observation.h"

class QSettings;

namespace ondrel::platform {

// The user's settings: typed values under plain string keys, kept in one INI file
// (QSettings). Each value lives in the section of its type ([bool], [string],
// [number], [date], [data]), so a value reads back with the type it was written
// with, also in a later process.
//
// Registered defaults are held in memory only and never written; a stored value
// wins over them. Every write goes to the file at once.
//
// A file that cannot be read or does not parse is reported with one log line; the
// defaults are then in force and the file is left as it is until the next write,
// which first moves it aside to <file>.corrupt and then starts a fresh file.
//
// Callable from any thread. Observers run on the writing thread, after the value
// is stored and with no lock held, so they may read and write the defaults.
class UserDefaults {
public:
    enum class ObservingOption {
        NewValue = 0x1,      // the change carries the value now in force
        InitialValue = 0x2,  // the observer is called once at once, from addObserver
    };
    Q_DECLARE_FLAGS(ObservingOptions, ObservingOption)

    struct Change {
        QString key;
        // With NewValue: the value in force right after the write that caused the
        // call (a removal leaves the registered default, or an invalid QVariant when
        // there is none), also when another thread has written the key since.
        // Without NewValue: always invalid.
        QVariant newValue;
        bool initial = false;  // the call made by InitialValue
    };
    using Observer = std::function<void(const Change&)>;

    // The user's defaults: ondrel/ondrel.ini under the XDG config folder
    // ($XDG_CONFIG_HOME, else ~/.config), or the instance installed by setStandard.
    static UserDefaults& standard();
    // Makes `defaults` the standard instance (nullptr: the XDG file again). Every
    // instance ever made standard lives until the process ends, so a reference
    // taken earlier never dangles; it just keeps the instance it had.
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    static QString standardFilePath();

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    QString filePath() const { return filePath_; }

    // The value in force: stored, else registered, else an invalid QVariant.
    QVariant objectForKey(const QString& key) const;
    // Conversions of the value in force. boolForKey: a bool; a number other than
    // 0; the text "true", "yes" or "1"; false otherwise and when absent.
    bool boolForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;
    std::optional<double> numberForKey(const QString& key) const;
    std::optional<QDateTime> dateForKey(const QString& key) const;
    std::optional<QByteArray> dataForKey(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setNumber(const QString& key, double value);
    void setDate(const QString& key, const QDateTime& value);
    void setData(const QString& key, const QByteArray& value);
    // Any of the five kinds (integers count as numbers); an invalid QVariant
    // removes the key; another type is refused with a log line and stores nothing.
    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);

    // Adds to the registered defaults; a key registered again takes the new value.
    // Observers are not called.
    void registerDefaults(const QVariantMap& defaults);

    // Writes pending changes through (every write already does). False
    // (logged) when the file cannot be written.
    bool synchronize();

    // Calls `observer` after every write to `key` (set or removal), once per write.
    Observation addObserver(const QString& key, ObservingOptions options, Observer observer);

private:
    void load();
    void store(const QString& key, const QVariant& value);  // invalid value: remove
    QVariant valueInForce(const QString& key) const;        // under mutex_
    // Tells the observers of `key` about one write; `inForce` is what that write
    // left in force.
    void notify(const QString& key, const QVariant& inForce);
    bool prepareFileForWrite();  // under mutex_

    const QString filePath_;
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    std::map<QString, QVariant> stored_;
    std::map<QString, QVariant> registered_;
    bool fileUnusable_ = false;  // unreadable or corrupt until the next write
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(UserDefaults::ObservingOptions)

}  // namespace ondrel::platform
