/*
 * Checks the Json reader and, at the end, the form body that HttpClient builds. Parsing gives
 * either a value or an error text, while reading on from a value does not fail: a wrong kind, a
 * missing member or an index past the end gives an absent Json that can be asked again. The tests
 * rely on this when they chain member and element with no checks between.
 */
#include <gtest/gtest.h>

#include "platform/HttpClient.h"
#include "platform/Json.h"

namespace ondrel::platform {
namespace {

// On failure the test is marked failed with the parser's message and goes on with an absent Json,
// so the chained reads that follow still work.
Json parsed(const QByteArray& text) {
    QString error;
    auto json = Json::parse(text, &error);
    EXPECT_TRUE(json.has_value()) << error.toStdString();
    return json.value_or(Json());
}

TEST(JsonTest, ReadsTheClientFileShape) {
    const Json file = parsed(R"({
        "installed": {
            "client_id": "1234.apps.example",
            "redirect_uris": ["urn:ietf:wg:oauth:2.0:oob", "http://localhost"],
            "expires_in": 3599,
            "nothing": null
        }
    })");
    const Json installed = file.member("installed");
    EXPECT_EQ(installed.member("client_id").text(), QStringLiteral("1234.apps.example"));
    EXPECT_EQ(installed.member("redirect_uris").element(1).text(),
              QStringLiteral("http://localhost"));
    EXPECT_EQ(installed.member("expires_in").integer(), 3599);
    // A JSON null is a value that exists, unlike a missing member.
    EXPECT_TRUE(installed.member("nothing").isNull());
    EXPECT_TRUE(installed.member("nothing").exists());
}

TEST(JsonTest, WrongKindsAndMissingValuesReadAsAbsent) {
    // big is 2^64 - 1, above the qint64 limit of 2^63 - 1, so it exists but has no integer; min is
    // exactly -2^63 and must still fit. 3.0 counts as a float and is not turned into 3.
    const Json doc = parsed(R"({"s": "text", "i": 7, "f": 3.0, "b": true, "n": null,
                               "a": [1], "o": {"k": 1}, "big": 18446744073709551615,
                               "min": -9223372036854775808})");
    struct Case {
        const char* what;
        Json value;
        bool exists;
        std::optional<QString> text;
        std::optional<qint64> integer;
        bool null;
    };
    const Case cases[] = {
        {"string", doc.member("s"), true, QStringLiteral("text"), std::nullopt, false},
        {"integer", doc.member("i"), true, std::nullopt, 7, false},
        {"float", doc.member("f"), true, std::nullopt, std::nullopt, false},
        {"bool", doc.member("b"), true, std::nullopt, std::nullopt, false},
        {"null", doc.member("n"), true, std::nullopt, std::nullopt, true},
        {"too big", doc.member("big"), true, std::nullopt, std::nullopt, false},
        {"smallest", doc.member("min"), true, std::nullopt, INT64_MIN, false},
        {"missing member", doc.member("x"), false, std::nullopt, std::nullopt, false},
        {"member of array", doc.member("a").member("k"), false, std::nullopt, std::nullopt, false},
        {"element of object", doc.member("o").element(0), false, std::nullopt, std::nullopt, false},
        {"index past end", doc.member("a").element(1), false, std::nullopt, std::nullopt, false},
        {"member of string", doc.member("s").member("s"), false, std::nullopt, std::nullopt, false},
        {"beyond absent", Json().member("a").element(3).member("b"), false, std::nullopt,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.exists(), c.exists);
        EXPECT_EQ(c.value.text(), c.text);
        EXPECT_EQ(c.value.integer(), c.integer);
        EXPECT_EQ(c.value.isNull(), c.null);
    }
}

TEST(JsonTest, AnyTopLevelValueParsesAndMalformedTextDoesNot) {
    EXPECT_EQ(parsed("42").integer(), 42);
    EXPECT_EQ(parsed(R"("text")").text(), QStringLiteral("text"));
    EXPECT_TRUE(parsed(" null ").isNull());
    EXPECT_EQ(parsed(R"(["x", {"y": "ü"}])").element(1).member("y").text(), QStringLiteral("ü"));

    // Whitespace alone holds no value, text after the first value is an error, and the byte 0xff
    // is not valid UTF-8.
    const QByteArray bad[] = {"",
                              "   ",
                              "{",
                              "nope",
                              "{} trailing",
                              "{\"a\": }",
                              "\"\xff\"",
                              "<html>Internal Server Error</html>",
                              "{'single': 1}"};
    for (const QByteArray& text : bad) {
        SCOPED_TRACE(text.toStdString());
        // Declared inside the loop so that an earlier message cannot satisfy the check below.
        QString error;
        EXPECT_FALSE(Json::parse(text, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(JsonTest, DeepNestingNeitherCrashesNorThrows) {
    // Code that recursed once per bracket could exhaust the stack at this depth, and that includes
    // destroying the tree when the test returns.
    const QByteArray deep = QByteArray(200'000, '[') + QByteArray(200'000, ']');
    const auto json = Json::parse(deep);
    ASSERT_TRUE(json.has_value());
    EXPECT_TRUE(json->element(0).element(0).exists());
    EXPECT_FALSE(Json::parse(QByteArray(200'000, '[')).has_value());
}

TEST(JsonTest, ValuesOutliveTheDocumentTheyCameFrom) {
    Json token;
    { token = parsed(R"({"access_token": "abc"})").member("access_token"); }
    // The parsed document was a temporary and is gone by now, so token must own or share what it
    // reads.
    EXPECT_EQ(token.text(), QStringLiteral("abc"));
}

TEST(HttpFormBodyTest, EscapesNamesAndValues) {
    struct Case {
        QMap<QString, QString> fields;
        QByteArray body;
    };
    // QMap iterates in key order, so client_id comes before code although it is given second.
    // Escaping keeps & and = inside a value from splitting it; a space becomes %20, a plus %2B,
    // and ü its two UTF-8 bytes, %C3%BC.
    const Case cases[] = {
        {{}, ""},
        {{{"grant_type", "refresh_token"}}, "grant_type=refresh_token"},
        {{{"code", "4/0A&b=c d+e%f"}, {"client_id", "id.apps"}},
         "client_id=id.apps&code=4%2F0A%26b%3Dc%20d%2Be%25f"},
        {{{"redirect_uri", "http://127.0.0.1:8080/cb?x=1"}},
         "redirect_uri=http%3A%2F%2F127.0.0.1%3A8080%2Fcb%3Fx%3D1"},
        {{{"n a&m=e", "ü~._-"}, {"empty", ""}}, "empty=&n%20a%26m%3De=%C3%BC~._-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(HttpClient::formBody(c.fields), c.body);
    }
}

}  // namespace
}  // namespace ondrel::platform
