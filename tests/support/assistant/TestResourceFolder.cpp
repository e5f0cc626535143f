/*
 * Builds a temporary mirror of the resource folder out of links, with one file swapped, and points
 * the environment at it.
 */
#include "assistant/TestResourceFolder.h"

#include <QDir>
#include <QFile>

#include "platform/Bundle.h"
#include "support/TestFiles.h"

namespace ondrel::test {

TestResourceFolder::TestResourceFolder() {
    const QDir built(platform::Bundle::main().resourceDirectory());
    for (const QString& entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        // QFile::copy does not overwrite, so a link under this name would make the copy below
        // fail.
        if (entry != QLatin1String("roots.pem")) {
            QFile::link(built.filePath(entry), folder_.filePath(entry));
        }
    }
    QFile::copy(QString::fromStdString(testCertPath("ca.pem")), folder_.filePath("roots.pem"));
    qputenv("ONDREL_RESOURCE_DIR", QFile::encodeName(folder_.path()));
}

TestResourceFolder::~TestResourceFolder() {
    // Runs before folder_ is destroyed, so the variable never names a deleted folder.
    qunsetenv("ONDREL_RESOURCE_DIR");
}

}  // namespace ondrel::test
