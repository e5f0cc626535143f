#pragma once

#include <QString>
#include <QTemporaryDir>

namespace ondrel::test {

// While it lives, the program's resource folder (ONDREL_RESOURCE_DIR) is the
// build's, but for roots.pem, which trusts the test CA alone: so the real API
// reaches the fake assistant service over TLS. Main thread.
class TestResourceFolder {
public:
    TestResourceFolder();
    ~TestResourceFolder();
    TestResourceFolder(const TestResourceFolder&) = delete;
    TestResourceFolder& operator=(const TestResourceFolder&) = delete;

    QString filePath(const QString& name) const { return folder_.filePath(name); }

private:
    QTemporaryDir folder_;
};

}  // namespace ondrel::test
