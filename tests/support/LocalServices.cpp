/*
 * Prepares what an end-to-end run needs: the constructor starts two helper processes, reads the
 * port each one prints, then fills a resource folder under dir_. The order matters, because the
 * client file written last contains the sign-in port. A failure the constructor notices leaves its
 * reason in error_, so error() must be empty before startOndrel() is of use. The path getters and
 * ondrelEnvironment() name places under the same folder and have to agree.
 */
#include "support/LocalServices.h"

#include <QDir>
#include <QFile>

#include "support/TestFiles.h"

namespace ondrel::test {

namespace {

// Takes what follows the five characters of the prefix, so "port 40123" gives "40123". Without
// such a line, error is set and the result is empty.
std::string portOf(ChildProcess& process, const char* name, std::string& error) {
    const auto line = process.waitForLine("port ");
    if (!line) {
        error = std::string(name) + " did not start";
        return {};
    }
    return line->substr(5);
}

}  // namespace

LocalServices::LocalServices(int endOfUtterance, const std::string& reply) {
    if (!dir_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    assistant_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        ONDREL_FAKE_ASSISTANT, "--port", "0", "--cert", testCertPath("server.pem"), "--key",
        testCertPath("server.key"), "--mp3", reply.empty() ? std::string(ONDREL_REPLY_MP3) : reply,
        "--end-of-utterance-after", std::to_string(endOfUtterance)});
    signIn_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{ONDREL_LOCAL_SIGNIN_PROVIDER});
    assistantPort_ = portOf(*assistant_, "fake-assistant", error_);
    const std::string signInPort = portOf(*signIn_, "local-signin-provider", error_);
    if (!error_.empty()) {
        return;
    }

    const QDir built(QStringLiteral(ONDREL_RESOURCE_BUILD_DIR));
    const QString resources = dir_.filePath("resources");
    QDir().mkpath(resources);
    // The two skipped names are made afresh below. As links they would get in the way: QFile::copy
    // does not overwrite, and writing the client file would go through the link into the build
    // folder.
    for (const QString& entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (entry != "roots.pem" && entry != "google_oauth2.json") {
            QFile::link(built.filePath(entry), resources + "/" + entry);
        }
    }
    QFile::copy(QString::fromStdString(testCertPath("ca.pem")), resources + "/roots.pem");
    QFile client(resources + "/google_oauth2.json");
    if (!client.open(QIODevice::WriteOnly)) {
        error_ = "cannot write the client file";
        return;
    }
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromStdString(signInPort);
    // One arg() call fills both %1 marks. The file is flushed and closed when client goes out of
    // scope, before a caller can start ondrel.
    client.write(QStringLiteral(R"({"installed": {"client_id": "ondrel-local-test",
        "client_secret": "not-a-secret", "auth_uri": "%1/auth", "token_uri": "%1/token",
        "redirect_uris": ["http://localhost"]}})")
                     .arg(base)
                     .toUtf8());
}

std::vector<std::string> LocalServices::ondrelEnvironment() const {
    return {
        "ONDREL_ASSISTANT_ENDPOINT=127.0.0.1:" + assistantPort_,
        "ONDREL_RESOURCE_DIR=" + dir_.filePath("resources").toStdString(),
        "XDG_CONFIG_HOME=" + dir_.filePath("config").toStdString(),
        "XDG_STATE_HOME=" + dir_.filePath("state").toStdString(),
    };
}

// The caller owns the process and must end it before this object goes, since dir_ takes the
// folders with it.
std::unique_ptr<ChildProcess> LocalServices::startOndrel() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{ONDREL_EXECUTABLE},
                                          ondrelEnvironment());
}

QString LocalServices::settingsFile() const {
    return dir_.filePath("config/ondrel/ondrel.ini");
}

QString LocalServices::autostartEntry() const {
    return dir_.filePath("config/autostart/ondrel.desktop");
}

QString LocalServices::crashReportFolder() const {
    return dir_.filePath("state/ondrel/crashes");
}

}  // namespace ondrel::test
