/*
 * Exercises the status item on a desktop where the tray is reached over D-Bus and reports clicks
 * by message. A child process plays the host: it announces itself, then prints the bus name of the
 * item that registers, and the tests send Activate to that name. No icon rectangle is known here,
 * so the bounds come from the cursor at the click, and the popover and menu are checked against
 * them. The pointer therefore has to be in place before the activation is sent.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/gui/BubbleFrame.h"
#include "platform/gui/Popover.h"
#include "platform/gui/PopupPlacement.h"
#include "platform/gui/StatusItem.h"
#include "platform/gui/TrayFixture.h"
#include "platform/gui/ViewController.h"
#include "support/ChildProcess.h"
#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

// The tray of a StatusNotifierItem desktop: Qt takes it over XEmbed when a watcher
// with a host is on the bus before the first tray icon is made.
class StatusNotifierItemTest : public TrayFixture {
protected:
    // The host must be ready before the base set-up asks Qt about the tray, because Qt has to find
    // the watcher on the bus to choose this kind.
    void SetUp() override {
        host = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{ONDREL_FAKE_STATUS_NOTIFIER_HOST});
        ASSERT_TRUE(host->waitForLine("ready"));
        TrayFixture::SetUp();
    }

    // Registers the item with the host and returns its bus name.
    QString registerItem(StatusItem& item) {
        // Giving the item its image is what makes it register, so the wait for the host's line
        // comes after it.
        item.setImage(statusIcon, true);
        const auto line = host->waitForLine("item ");
        // Drops the five characters of "item ", so "item :1.42" gives ":1.42". If no line comes,
        // the result is an empty string, which callers check.
        return line ? QString::fromStdString(line->substr(5)) : QString();
    }

    // What the host does on a left click: tells the item where the click was.
    static void activate(const QString& service, const QPoint& at) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
        call << at.x() << at.y();
        // Sent without waiting for the reply: the item being called lives in this same process, so
        // the callers wait for its action instead.
        QDBusConnection::sessionBus().asyncCall(call);
    }

    // The X server moves the pointer asynchronously, so the new position is confirmed before a
    // click relies on it.
    static bool moveCursor(const QPoint& to) {
        QCursor::setPos(to);
        return test::waitFor([&] { return QCursor::pos() == to; });
    }

    std::unique_ptr<test::ChildProcess> host;
};

TEST_F(StatusNotifierItemTest, ClicksComeFromTheHostAndTheBoundsAreTheClickedCursorOnScreen) {
    StatusItem item;
    std::vector<QObject*> senders;
    item.setAction([&](QObject* sender) { senders.push_back(sender); });
    const QString service = registerItem(item);
    ASSERT_FALSE(service.isEmpty()) << "the item never registered with the host";
    EXPECT_TRUE(item.hasButton());

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint cursor;
        // The edge on which the popover must end up: minY puts it below the bounds, maxY above
        // them.
        RectEdge edge;
    };
    const Case cases[] = {
        {"middle", screen.center(), RectEdge::minY},
        {"top left corner", screen.topLeft(), RectEdge::minY},
        {"top right corner", screen.topRight(), RectEdge::minY},
        {"bottom left corner", screen.bottomLeft(), RectEdge::maxY},
        {"bottom right corner", screen.bottomRight(), RectEdge::maxY},
    };
    ViewController panel("TestPanel");
    Popover popover;
    popover.setContentViewController(&panel);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = senders.size();
        ASSERT_TRUE(moveCursor(c.cursor));
        activate(service, c.cursor);
        ASSERT_TRUE(test::waitFor([&] { return senders.size() == before + 1; }));
        EXPECT_EQ(senders.back(), &item);

        const QRect bounds = item.buttonBounds();
        EXPECT_EQ(bounds, cursorAnchor(c.cursor, screen));
        // minY is requested for each case. In the bottom corners there is no room below, so the
        // popover must turn to maxY to stay on the screen.
        popover.showRelativeToRect(bounds, RectEdge::minY);
        // The cast relies on the popover's window being a BubbleFrame, which carries the placement
        // that was chosen.
        const auto* frame = static_cast<BubbleFrame*>(popover.window());
        EXPECT_TRUE(screen.contains(frame->geometry()));
        EXPECT_EQ(frame->placement().edge, c.edge);
        if (c.edge == RectEdge::minY) {
            // Touching without overlap: bounds whose last row is 10 put the frame's first row at
            // 11. The other branch mirrors this above the bounds.
            EXPECT_EQ(frame->geometry().top(), bounds.bottom() + 1);
        } else {
            EXPECT_EQ(frame->geometry().bottom(), bounds.top() - 1);
        }
        popover.performClose(nullptr);
    }

    // The bounds stay where the click was, wherever the pointer goes afterwards.
    const QRect clicked = item.buttonBounds();
    // The last click was in the bottom right corner, so bounds that followed the pointer would
    // differ after this move.
    ASSERT_TRUE(moveCursor(screen.center() + QPoint(37, 41)));
    EXPECT_EQ(item.buttonBounds(), clicked);
}

TEST_F(StatusNotifierItemTest, MenuPopsUpAtTheClickedCursor) {
    StatusItem item;
    int clicks = 0;
    item.setAction([&](QObject*) { ++clicks; });
    const QString service = registerItem(item);
    ASSERT_FALSE(service.isEmpty());
    const QPoint cursor(900, 5);
    ASSERT_TRUE(moveCursor(cursor));
    activate(service, cursor);
    // The click has to be handled before the menu opens, since the menu is placed by the bounds
    // that the click left behind.
    ASSERT_TRUE(test::waitFor([&] { return clicks == 1; }));

    QMenu menu;
    menu.addAction("Sign in");
    menu.addAction("Quit");
    QRect shownAt;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // popUpStatusItemMenu() blocks, so this runs inside it: it notes the geometry once, then
        // closes the menu to let the call return.
        if (menu.isVisible() && shownAt.isNull()) {
            shownAt = menu.geometry();
            test::pressKeys({"Escape"});
        }
    });
    watch.start(20);
    item.popUpStatusItemMenu(&menu);
    ASSERT_FALSE(shownAt.isNull());
    EXPECT_EQ(shownAt.top(), item.buttonBounds().bottom() + 1);
    EXPECT_LE(shownAt.left(), cursor.x());
    EXPECT_GE(shownAt.right(), cursor.x());
}

}  // namespace
}  // namespace ondrel::platform
