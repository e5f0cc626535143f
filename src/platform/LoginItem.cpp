/*
 * Turns the login setting into the presence or absence of one desktop entry file. The identifier
 * is checked before it becomes part of a path, then the entry is either removed or built whole and
 * swapped in. Text passes through up to two layers of escaping: execArgument applies the quoting
 * rules of a command line, and escapedValue then applies those of a string value, which is also
 * all the name gets.
 */
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace ondrel::platform {

namespace {

// A value of type string in a desktop entry: backslash and the control characters
// are written as escapes.
QString escapedValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'\\':
                out += QStringLiteral("\\\\");
                break;
            case u'\n':
                out += QStringLiteral("\\n");
                break;
            case u'\t':
                out += QStringLiteral("\\t");
                break;
            case u'\r':
                out += QStringLiteral("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The identifier becomes one component of a path, so a slash, which could lead out of the
// autostart folder, is refused, as are the empty name and the two directory names.
bool plainFileName(const QString& identifier) {
    return !identifier.isEmpty() && identifier != QLatin1String(".") &&
           identifier != QLatin1String("..") && !identifier.contains(u'/') &&
           !identifier.contains(QChar(0));
}

std::string describe(const QString& text) {
    return text.toStdString();
}

}  // namespace

QString LoginItem::entryPath(const QString& identifier) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + identifier + QStringLiteral(".desktop");
}

QString LoginItem::execArgument(const QString& program) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : program) {
        quote = quote || reserved.contains(c);
    }
    QString argument;
    if (quote) {
        argument += u'"';
        for (const QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
                // Inside double quotes these four characters keep a special meaning and need a
                // backslash; the other reserved ones are covered by the quotes alone.
                argument += u'\\';
            }
            argument += c;
        }
        argument += u'"';
    } else {
        argument = program;
    }
    // A literal percent sign would start a field code.
    argument.replace(u'%', QStringLiteral("%%"));
    // The value escaping comes last and doubles the backslashes added above: /opt/a$b/ondrel is
    // first quoted as "/opt/a\$b/ondrel" and leaves as "/opt/a\\$b/ondrel". A reader undoes the
    // two layers in the opposite order.
    return escapedValue(argument);
}

bool LoginItem::setEnabled(const QString& identifier, bool enabled) {
    if (!plainFileName(identifier)) {
        log("Start at login: \"" + describe(identifier) + "\" is not a usable entry name");
        return false;
    }
    const QString path = entryPath(identifier);
    if (!enabled) {
        const QFileInfo entry(path);
        // exists() follows links and is false for a dangling one, so the link itself is tested
        // too; otherwise it would be left in place and reported as removed.
        if (!entry.exists() && !entry.isSymLink()) {
            return true;
        }
        QFile file(path);
        if (!file.remove()) {
            log("Start at login: cannot remove " + describe(path) + ": " +
                describe(file.errorString()));
            return false;
        }
        return true;
    }

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        log("Start at login: cannot make the folder " + describe(folder));
        return false;
    }
    // The executable comes with the program in bin/, beside the running one.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ondrel");
    QString name = Bundle::main().infoValue(QStringLiteral("CFBundleName"));
    if (name.isEmpty()) {
        name = identifier;
    }
    // Both values are filled in by a single arg() call, so a "%2" inside the name stays as text
    // and is not replaced by the command.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=%1\n"
                              "Exec=%2\n"
                              "Icon=ondrel\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(escapedValue(name), execArgument(program));
    QSaveFile file(path);
    // The data goes to a temporary file that commit() renames over the entry. When any of the
    // three steps fails, the old entry stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        log("Start at login: cannot write " + describe(path) + ": " + describe(file.errorString()));
        return false;
    }
    return true;
}

}  // namespace ondrel::platform
