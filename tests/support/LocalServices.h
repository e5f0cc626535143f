#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace ondrel::test {

// What an ondrel process of the end-to-end tests talks to, all on this machine:
// the fake assistant service over TLS (the test CA's certificate for 127.0.0.1),
// the local test sign-in, a resource folder whose client file names that sign-in
// and whose roots.pem is the test CA, and settings and crash reports of its own.
// Keyring, sound server, display and tray are the test desktop's.
class LocalServices {
public:
    // The fake ends the utterance after `endOfUtterance` audio requests of 0.1 s and
    // replies with the MP3 file `reply` (the test reply, a 440 Hz tone of 7.5 s,
    // when empty).
    explicit LocalServices(int endOfUtterance = 15, const std::string& reply = {});

    // Empty when everything started; else what did not.
    const std::string& error() const { return error_; }

    ChildProcess& assistant() { return *assistant_; }
    ChildProcess& signIn() { return *signIn_; }

    // Starts ondrel with the environment that points it here.
    std::unique_ptr<ChildProcess> startOndrel() const;
    std::vector<std::string> ondrelEnvironment() const;

    QString settingsFile() const;
    QString autostartEntry() const;
    QString crashReportFolder() const;

private:
    QTemporaryDir dir_;
    std::string error_;
    std::unique_ptr<ChildProcess> assistant_;
    std::unique_ptr<ChildProcess> signIn_;
    std::string assistantPort_;
};

}  // namespace ondrel::test
