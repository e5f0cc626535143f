/*
 * Checks NetworkHttpClient against real sockets: a scripted loopback server for plain HTTP, and a
 * small HTTPS server with its own certificate for the TLS check. Most tests queue a reply, send a
 * form through the fixture's post(), and examine the response or the request the server recorded.
 * post() turns the asynchronous call into a waiting one by running the main loop, and on the way
 * checks that the completion comes once, later, and on the main thread. An HTTP error status
 * counts as an answer; only a failure to get one is a transport error.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <thread>

#include "platform/Json.h"
#include "platform/NetworkHttpClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/MainLoop.h"

namespace ondrel::platform {
namespace {

using test::LoopbackHttpServer;

class NetworkHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { test::application(); }

    // Posts and waits for the one completion; fails the test on a second one.
    HttpClient::Response post(const QUrl& url, const QMap<QString, QString>& fields,
                              bool fromOtherThread = false) {
        // These locals are filled in by the completion, which captures them by reference while the
        // main loop runs below.
        int calls = 0;
        bool onMain = false;
        HttpClient::Response response;
        auto completion = [&](const HttpClient::Response& r) {
            ++calls;
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            response = r;
        };
        if (fromOtherThread) {
            // The join ends the other thread before calls is read, so the check below sees whether
            // postForm() completed at once on that thread.
            std::thread([&] { client->postForm(url, fields, completion); }).join();
        } else {
            client->postForm(url, fields, completion);
        }
        // The main loop has not run yet, so a count above zero means that the completion was
        // called from inside postForm().
        EXPECT_EQ(calls, 0) << "the reply must come later, from the main queue";
        EXPECT_TRUE(test::runMainLoopUntil([&] { return calls > 0; }, 10'000));
        // The condition is never true, so the loop runs for its whole limit.
        test::runMainLoopUntil([] { return false; }, 20);  // a second call would show here
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(onMain);
        return response;
    }

    std::shared_ptr<NetworkHttpClient> client = std::make_shared<NetworkHttpClient>();
    LoopbackHttpServer server;
};

TEST_F(NetworkHttpClientTest, DeliversStatusAndBodyOfEveryAnswer) {
    // The json column says whether the body should parse. The client delivers the bytes either
    // way, and the empty body must come through as an answer without a value.
    struct Case {
        const char* what;
        int status;
        QByteArray contentType;
        QByteArray body;
        bool json;
    };
    const Case cases[] = {
        {"token", 200, "application/json",
         R"({"access_token": "ya29.x", "expires_in": 3599, "token_type": "Bearer"})", true},
        {"provider error", 400, "application/json",
         R"({"error": "invalid_grant", "error_description": "Bad Request"})", true},
        {"server failure", 500, "text/html", "<html>Internal Server Error</html>", false},
        {"not JSON", 200, "text/plain", "this is not JSON", false},
        {"empty", 200, "application/json", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.enqueue({c.status, c.contentType, c.body});
        const auto response = post(server.url(), {{"grant_type", "refresh_token"}});
        // The rows with status 400 and 500 must pass here as well: the server did answer, so the
        // caller gets the status and the body to judge for itself.
        EXPECT_FALSE(response.failed()) << response.transportError.toStdString();
        EXPECT_EQ(response.statusCode, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(Json::parse(response.body).has_value(), c.json);
    }
}

TEST_F(NetworkHttpClientTest, SendsOneFormPostWithEscapedFields) {
    server.enqueueJson(200, "{}");
    // The values hold characters with a meaning of their own in a form body: a bare & would end
    // the field, + would read as a space, and % would start an escape. Decoding the recorded body
    // must give back the same map.
    const QMap<QString, QString> fields{{"code", "4/0A&b=c d+é"},
                                        {"client_secret", "s3cr%t"},
                                        {"redirect_uri", "http://127.0.0.1:9/cb"},
                                        {"grant_type", "authorization_code"}};
    post(server.url(QStringLiteral("/o/oauth2/token")), fields);

    ASSERT_EQ(server.requests().size(), 1u);
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/o/oauth2/token");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, HttpClient::formBody(fields));
    EXPECT_EQ(request.formFields(), fields);
    for (const char* header : {"Authorization", "Cookie", "Expect"}) {
        EXPECT_TRUE(request.header(header).isEmpty()) << header;
    }
}

TEST_F(NetworkHttpClientTest, RequestFromAnotherThreadIsAnsweredOnTheMainThread) {
    server.enqueueJson(200, R"({"ok": 1})");
    const auto response = post(server.url(), {{"a", "b"}}, /*fromOtherThread=*/true);
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, R"({"ok": 1})");
}

TEST_F(NetworkHttpClientTest, RefusedConnectionIsATransportError) {
    // The URL is taken while the server still listens, because it carries the port that the
    // connection must then find closed.
    const QUrl url = server.url();
    server.close();
    const auto response = post(url, {{"a", "b"}});
    EXPECT_TRUE(response.failed());
    // Status 0 marks that no HTTP answer came, as opposed to an answer with an error status.
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_TRUE(response.transportError.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << response.transportError.toStdString();
}

TEST_F(NetworkHttpClientTest, SilentServerTimesOut) {
    // The time-out is Qt's own transfer timer, so this one waits in real time.
    client = std::make_shared<NetworkHttpClient>(std::chrono::milliseconds(200));
    LoopbackHttpServer::Reply silent;
    silent.silent = true;
    server.enqueue(silent);
    const auto response = post(server.url(), {{"a", "b"}});
    EXPECT_TRUE(response.failed());
    EXPECT_TRUE(response.transportError.contains(QStringLiteral("no answer")))
        << response.transportError.toStdString();
}

TEST_F(NetworkHttpClientTest, UnknownHostIsATransportError) {
    const auto response =
        post(QUrl(QStringLiteral("http://ondrel-no-such-host.invalid/token")), {{"a", "b"}});
    EXPECT_TRUE(response.failed());
    EXPECT_EQ(response.statusCode, 0);
}

// An HTTPS server on loopback with a self-signed certificate made by openssl.
class SelfSignedHttpsServer {
public:
    // Each early return leaves ready false, which the test checks before it uses the server.
    SelfSignedHttpsServer() {
        test::application();
        QProcess openssl;
        // The key is left without a passphrase (-nodes) so that QSslKey can read it unaided. The
        // subject alternative name carries the loopback address, because the client compares the
        // address it connects to with the certificate even when it trusts the signer.
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                       dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        // waitForFinished() also gives false when the program could not be started, so a machine
        // without openssl ends up here too.
        if (!openssl.waitForFinished(30'000) || openssl.exitCode() != 0) {
            return;
        }
        QFile certFile(dir.filePath("cert.pem"));
        QFile keyFile(dir.filePath("key.pem"));
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return;
        }
        certificate = QSslCertificate(&certFile, QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate);
        config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
        // This concerns certificates of connecting clients, which the server does not ask for. The
        // client's own check of the server is not affected.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server.setSslConfiguration(config);
        QObject::connect(&server, &QSslServer::pendingConnectionAvailable, &server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (auto* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: 11\r\nConnection: close\r\n\r\n{\"tls\": 1}");
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads from the server.
        ready = server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1/token").arg(server.serverPort()));
    }

    QTemporaryDir dir;
    QSslServer server;
    QSslCertificate certificate;
    bool ready = false;
};

TEST_F(NetworkHttpClientTest, TlsPeerIsVerified) {
    if (!QSslSocket::supportsSsl()) {
        GTEST_SKIP() << "no TLS backend";
    }
    SelfSignedHttpsServer https;
    ASSERT_TRUE(https.ready) << "could not make the test certificate or listen";

    const auto untrusted = post(https.url(), {{"a", "b"}});
    EXPECT_TRUE(untrusted.failed()) << "a certificate no authority signed must be refused";
    EXPECT_EQ(untrusted.statusCode, 0);
    EXPECT_TRUE(untrusted.body.isEmpty());
    EXPECT_TRUE(
        untrusted.transportError.contains(QStringLiteral("SSL"), Qt::CaseInsensitive) ||
        untrusted.transportError.contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << untrusted.transportError.toStdString();

    // Trusted, the same server answers: the failure above was the verification.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // Works on a copy, so that saved keeps the original settings for the way back.
    QSslConfiguration trusting = saved;
    // A self-signed certificate is its own issuer, so adding it as an authority is enough to make
    // it trusted.
    trusting.addCaCertificate(https.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // A new client is made after the default has changed, so that it holds nothing from the time
    // of the refused connection.
    client = std::make_shared<NetworkHttpClient>();
    const auto trusted = post(https.url(), {{"a", "b"}});
    // The default configuration is shared by the whole process, so it is put back before the
    // results are examined and later tests verify as usual.
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_FALSE(trusted.failed()) << trusted.transportError.toStdString();
    EXPECT_EQ(trusted.statusCode, 200);
    EXPECT_EQ(trusted.body, R"({"tls": 1})");
}

}  // namespace
}  // namespace ondrel::platform
