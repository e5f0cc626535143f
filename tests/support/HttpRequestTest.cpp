/*
 * Feeds a POST and a following GET through the request parser, the first byte by byte, and checks
 * when each is released and how its parts decode. Both share one buffer, so taking the first must
 * leave the second intact.
 */
#include <gtest/gtest.h>

#include "support/HttpRequest.h"
#include "support/signin/QStringPrinter.h"

namespace ondrel::test {
namespace {

// A client's writes may be cut anywhere; the reader must wait out every cut and
// leave the next request where it is.
TEST(HttpRequestTest, TakesEachRequestOnlyOnceItIsWhole) {
    // Holds an encoded slash, plus and ampersand as well as a bare plus, so that wrong decoding or
    // splitting at the wrong place shows up in the fields.
    const QByteArray body = "code=4%2F0A+b%2Bc&state=s%26";
    // The lower-case header name makes the body length depend on a lookup that ignores case.
    const QByteArray post = "POST /token?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-length: " +
                            QByteArray::number(body.size()) +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n" + body;
    const QByteArray get =
        "GET /auth?redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb HTTP/1.1\r\n\r\n";
    const QByteArray stream = post + get;

    QByteArray buffer;
    for (qsizetype cut = 0; cut < post.size(); ++cut) {
        buffer += stream[cut];
        // The last byte is added without a take, so the whole POST is still in the buffer when the
        // GET joins it.
        if (cut + 1 < post.size()) {
            ASSERT_FALSE(HttpRequest::take(buffer)) << "taken after " << cut + 1 << " bytes";
        }
    }
    buffer += stream.mid(post.size());

    const std::optional<HttpRequest> first = HttpRequest::take(buffer);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->method, "POST");
    EXPECT_EQ(first->target, "/token?x=1");
    EXPECT_EQ(first->path(), "/token");
    EXPECT_EQ(first->body, body);
    EXPECT_EQ(first->header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(first->header("Cookie").isEmpty());
    const QMap<QString, QString> form{{"code", "4/0A b+c"}, {"state", "s&"}};
    EXPECT_EQ(first->formFields(), form);
    // The target has a query of its own, x=1, so finding "code" here shows that a POST's
    // parameters come from the body.
    EXPECT_EQ(first->parameters().queryItemValue("code", QUrl::FullyDecoded), "4/0A b+c");

    const std::optional<HttpRequest> second = HttpRequest::take(buffer);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->method, "GET");
    EXPECT_TRUE(second->body.isEmpty());
    EXPECT_EQ(second->parameters().queryItemValue("redirect_uri", QUrl::FullyDecoded),
              "http://127.0.0.1:9/cb");
    // Nothing may be left over after the second request, and an empty buffer yields no request.
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_FALSE(HttpRequest::take(buffer));
}

}  // namespace
}  // namespace ondrel::test
