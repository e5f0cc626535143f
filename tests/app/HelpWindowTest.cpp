/*
 * Drives a help window with its embedded web page and lets a fake workspace record the addresses
 * the window hands on to the browser. The fixture shows the window and waits for the page to load,
 * so a test body starts on a finished document. From there the tests run scripts in the page
 * through evaluate() and compare the view, the document and the recorded addresses. The last test
 * needs no page: it points the resource folder at a path that does not exist.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "app/HelpWindow.h"
#include "platform/Bundle.h"
#include "platform/gui/WindowLevel.h"
#include "support/gui/Desktop.h"
#include "support/gui/FakeWorkspace.h"
#include "support/gui/WaitFor.h"

namespace ondrel {
namespace {

class HelpWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        helpPage = platform::Bundle::main().urlForResource("Help", "html");
        ASSERT_FALSE(helpPage.isEmpty()) << "the build copies Help.html into share/ondrel";
        help.showWindow();
        ASSERT_NE(help.window(), nullptr);
        ASSERT_NE(help.helpWebView, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return pageShown(); }));
    }

    bool pageShown() {
        // The address alone can match while the page still loads, so the load must also have ended
        // and the title arrived; the tests read the title and run scripts straight away.
        return help.helpWebView->url() == helpPage && !help.helpWebView->page()->isLoading() &&
               !help.helpWebView->title().isEmpty();
    }

    // The value of a script run in the page, after a round trip through the renderer.
    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        help.helpWebView->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        // The script's value arrives later through the callback. If it never does, the test is
        // marked failed but goes on with an invalid QVariant.
        EXPECT_TRUE(test::waitFor([&] { return done; }));
        return result;
    }

    test::FakeWorkspace workspace;
    // Declared after workspace because it is built on it, and so also destroyed before it.
    HelpWindow help{workspace};
    QUrl helpPage;
};

TEST_F(HelpWindowTest, ShowsTheHelpPageAboveOtherWindows) {
    QWidget* window = help.window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform::windowLevel(*window), platform::WindowLevel::maximum);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(help.helpWebView->title(), "Ondrel Help");
    EXPECT_TRUE(evaluate("document.body.innerText.includes('Super')").toBool());

    // Give the compositor a moment to put the page on screen, then keep a picture.
    test::waitFor([] { return false; }, 500);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(test::saveScreenshot(test::grabScreen(frame), "HelpWindow"));
}

TEST_F(HelpWindowTest, ClickedLinksGoToTheBrowserAndThePageStays) {
    struct Case {
        const char* name;
        const char* setup;
    };
    // Both cases use the same loaded page, so the changed target of the second would carry over to
    // a case placed after it; the plain link has to come first.
    const Case cases[] = {
        {"plain link", ""},
        {"link asking for a new window", "document.getElementById('forum').target = '_blank';"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        workspace.opened.clear();
        const QString href = evaluate("document.getElementById('forum').href").toString();
        ASSERT_FALSE(href.isEmpty());
        evaluate(QString(c.setup) + "document.getElementById('forum').click(); true");
        ASSERT_TRUE(test::waitFor([&] { return !workspace.opened.empty(); }));
        EXPECT_EQ(workspace.opened.front(), QUrl(href));
        EXPECT_EQ(evaluate("location.href").toUrl(), helpPage);
        // Counted last: the script round trip just before gives a second opening of the same link
        // time to show up.
        EXPECT_EQ(workspace.opened.size(), 1u);
    }
}

TEST_F(HelpWindowTest, AFormSubmissionStaysInTheWindow) {
    evaluate(
        "var f = document.createElement('form'); f.method = 'get'; f.action = location.href;"
        "var i = document.createElement('input'); i.name = 'q'; i.value = 'shortcut';"
        "f.appendChild(i); document.body.appendChild(f); f.submit(); true");
    // Submitting only starts the navigation. The field named q with value shortcut gives the query
    // q=shortcut, which tells the new page from the old one.
    ASSERT_TRUE(test::waitFor([&] {
        return help.helpWebView->url().query() == "q=shortcut" &&
               !help.helpWebView->page()->isLoading();
    }));
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(HelpWindowTest, ShowingAgainKeepsThePageAsTheUserLeftIt) {
    evaluate("window.scrolledByUser = 42; true");
    help.close();
    EXPECT_FALSE(help.window()->isVisible());
    help.showWindow();
    EXPECT_TRUE(help.window()->isVisible());
    // A script variable lives as long as its document. Had showing again reloaded the page, the
    // value would be undefined and toInt() would give 0, not 42.
    EXPECT_EQ(evaluate("window.scrolledByUser").toInt(), 42);
}

// A plain TEST, since the fixture's SetUp requires the very page that is absent here.
TEST(HelpWindowResources, AMissingPageOrInterfaceFileIsSurvived) {
    test::FakeWorkspace workspace;
    qputenv("ONDREL_RESOURCE_DIR", "/nonexistent");
    HelpWindow help(workspace);
    help.showWindow();
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(help.helpWebView, nullptr);
    // With no window loaded, close() has nothing to hide and must still return normally.
    help.close();
    qunsetenv("ONDREL_RESOURCE_DIR");
}

}  // namespace
}  // namespace ondrel
