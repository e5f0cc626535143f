/*
 * Checks a tray icon on a real desktop: where it sits, how it is tinted, and what a click or a
 * menu does. The tray tests embed an item through TrayFixture, then judge it by screen grabs and
 * injected mouse and key input, waiting for each effect because the tray and the X server answer
 * later. Menus are watched by a timer, since the call that pops one up does not return until it
 * closes. The final test needs no tray and paints the tinted icon onto sample panel colours in
 * memory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <vector>

#include "platform/gui/StatusItem.h"
#include "platform/gui/TemplateIconEngine.h"
#include "platform/gui/TrayFixture.h"
#include "support/gui/Desktop.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

// Weighted sum of the channels with the Rec. 709 factors, applied to the stored values without
// linearising them. The factors add up to 1, so black gives 0 and white gives 1.
double luminance(const QColor& c) {
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

// Pixels of `image` whose luminance is at least `contrast` away from `background`.
int contrastingPixels(const QImage& image, const QColor& background, double contrast) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The absolute difference counts lighter and darker pixels alike, so the same check
            // serves dark icons on light panels and light icons on dark ones.
            count += std::abs(luminance(image.pixelColor(x, y)) - luminance(background)) >= contrast
                         ? 1
                         : 0;
        }
    }
    return count;
}

// The fast transformation repeats pixels instead of blending them, so the saved screenshots show
// the exact pixels that were drawn.
QImage enlarged(const QImage& image, int factor) {
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

class StatusItemTest : public TrayFixture {};

TEST_F(StatusItemTest, SitsInTheTrayTintedForItsPanelAndAClickSendsTheActionOnce) {
    StatusItem item;
    std::vector<QObject*> senders;
    item.setAction([&](QObject* sender) { senders.push_back(sender); });
    const QRect bounds = embed(item, statusIcon);
    // embed() returns the bounds even when its wait ran out, and they are then still the 1x1
    // anchor at the cursor. A height above 1 is what tells a placed icon apart.
    ASSERT_GT(bounds.height(), 1) << "the tray never gave the icon a place";
    EXPECT_TRUE(item.hasButton());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LT(bounds.bottom(), 32) << "trayer runs along the top edge";
    EXPECT_GE(bounds.height(), 16);
    EXPECT_GT(bounds.left(), screen.width() / 2) << "trayer keeps its icons at the right";

    // The template takes the colour that stands out from the panel behind it, and
    // the icon on screen shows it.
    ASSERT_TRUE(test::waitFor([&] {
        // The top left pixel of the icon's area is taken as the panel colour, which relies on the
        // icon leaving that corner uncovered. The tint may follow the placement, so the comparison
        // is repeated with a fresh grab each time.
        const QImage shot = test::grabScreen(bounds);
        return item.templateColor() == StatusItem::templateColorForPanel(shot.pixelColor(0, 0));
    }));
    const QImage shot = test::grabScreen(bounds);
    const QColor panel = shot.pixelColor(0, 0);
    // Asks for a sixth of the area: 96 contrasting pixels for a 24 by 24 icon.
    EXPECT_GE(contrastingPixels(shot, panel, 0.4), bounds.width() * bounds.height() / 6)
        << "the icon does not stand out from the panel";
    // Spans from 80 pixels left of the icon to the right screen edge. With the icon at 1200 and
    // the last column at 1279, it starts at 1120, is 160 wide and ends at 1279.
    const QRect around(bounds.left() - 80, 0, screen.right() - bounds.left() + 81,
                       bounds.height() + 12);
    EXPECT_TRUE(test::saveScreenshot(enlarged(test::grabScreen(around), 3), "StatusItemInTray"));

    ASSERT_TRUE(test::clickAt(bounds.center()));
    ASSERT_TRUE(test::waitFor([&] { return !senders.empty(); }));
    // Press and release are one click: nothing more comes.
    test::waitFor([] { return false; }, 300);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders.front(), &item);
}

TEST_F(StatusItemTest, ClickWithAMenuPopsTheMenuUpInsteadOfSendingTheAction) {
    StatusItem item;
    int actions = 0;
    item.setAction([&](QObject*) { ++actions; });
    const QRect bounds = embed(item, statusIcon);
    ASSERT_GT(bounds.height(), 1);
    QMenu menu;
    menu.addAction("First");
    item.setMenu(&menu);

    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The flag makes Escape go out once, although the timer keeps firing while the menu is
        // closing.
        if (menu.isVisible() && !shown) {
            shown = true;
            test::pressKeys({"Escape"});
        }
    });
    watch.start(20);
    ASSERT_TRUE(test::clickAt(bounds.center()));
    // Both halves are needed: the menu is also invisible before it has opened, so invisibility
    // alone would pass too early.
    ASSERT_TRUE(test::waitFor([&] { return shown && !menu.isVisible(); }));
    EXPECT_EQ(actions, 0);

    // Without a menu a click must reach the action again, which also shows that the zero above was
    // not due to a dead icon.
    item.setMenu(nullptr);
    // A second press within the double-click time is a double click, which is no
    // click of its own.
    test::waitFor([] { return false; }, QApplication::doubleClickInterval() + 100);
    ASSERT_TRUE(test::clickAt(bounds.center()));
    EXPECT_TRUE(test::waitFor([&] { return actions == 1; }));
}

TEST_F(StatusItemTest, MenuPopsUpUnderTheIconAndTheCallReturnsWhenItCloses) {
    StatusItem item;
    const QRect bounds = embed(item, statusIcon);
    ASSERT_GT(bounds.height(), 1);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    struct Case {
        const char* name;
        QStringList keys;
        // How often the first item must fire. Zero also marks the Escape case, the one in which
        // the screenshot is taken.
        int triggeredFirst;
    };
    const Case cases[] = {
        {"closed by Escape", {"Escape"}, 0},
        {"closed by choosing the first item", {"Down", "Return"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu menu;
        int triggered = 0;
        QObject::connect(menu.addAction("Sign in"), &QAction::triggered, [&] { ++triggered; });
        menu.addSeparator();
        menu.addAction("Quit");
        QRect shownAt;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The null rectangle means the menu has not been seen yet, so its geometry is noted
            // and the keys are sent a single time.
            if (menu.isVisible() && shownAt.isNull()) {
                shownAt = menu.geometry();
                if (c.triggeredFirst == 0) {
                    const QRect around(shownAt.left() - 20, 0, screen.right() - shownAt.left() + 21,
                                       shownAt.bottom() + 20);
                    // Grabbed before the keys are pressed, as they close the menu.
                    test::saveScreenshot(test::grabScreen(around), "StatusItemMenu");
                }
                test::pressKeys(c.keys);
            }
        });
        // Has to be running before the pop-up call, which blocks: the timer fires from within that
        // call and is what gets the menu closed.
        watch.start(20);
        item.popUpStatusItemMenu(&menu);
        watch.stop();

        EXPECT_FALSE(menu.isVisible()) << "the call returned with the menu still up";
        EXPECT_EQ(triggered, c.triggeredFirst);
        ASSERT_FALSE(shownAt.isNull());
        // QRect::bottom() is the last row inside the rectangle, so one more is the first row below
        // it: an icon at top 0 with height 24 has bottom 23, and the menu starts at 24.
        EXPECT_EQ(shownAt.top(), bounds.bottom() + 1) << "the menu hangs right under the icon";
        EXPECT_LE(shownAt.left(), bounds.center().x());
        EXPECT_GE(shownAt.right(), bounds.center().x());
        EXPECT_TRUE(screen.contains(shownAt));
    }
}

TEST(StatusIcon, TemplateReadsOnLightAndDarkPanels) {
    const QIcon source(Bundle::main().urlForResource("icons/statusIcon", "svg").toLocalFile());
    ASSERT_FALSE(source.pixmap(22, 22).isNull());
    // A light and a dark panel of common desktops.
    const QColor panels[] = {QColor(0xf6, 0xf5, 0xf4), QColor(0xde, 0xdd, 0xda),
                             QColor(0x30, 0x30, 0x30), QColor(0x1d, 0x1d, 0x20)};
    const int sizes[] = {16, 22, 32};
    const int cell = 48;
    // One row for each panel colour and one column for each icon size, 144 by 192 pixels in all.
    QImage strip(cell * 3, cell * 4, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(panels[row].name().toStdString());
        const QColor color = StatusItem::templateColorForPanel(panels[row]);
        // The panel 0x303030 has a luminance of about 0.19, so its icon colour must reach about
        // 0.79; the lightest panel, at about 0.96, needs one of 0.36 or less.
        EXPECT_GE(std::abs(luminance(color) - luminance(panels[row])), 0.6);
        // QIcon takes ownership of the engine, so nothing here deletes it.
        const QIcon tinted(new TemplateIconEngine(source, color));
        for (int column = 0; column < 3; ++column) {
            const QRect area(column * cell, row * cell, cell, cell);
            painter.fillRect(area, panels[row]);
            const int size = sizes[column];
            const QRect iconRect(area.center() - QPoint(size / 2, size / 2), QSize(size, size));
            tinted.paint(&painter, iconRect);
        }
    }
    // Painting is finished before the strip is read back and saved.
    painter.end();
    for (int row = 0; row < 4; ++row) {
        // Takes the middle column, the 22 pixel icon, which is why the threshold below is a
        // quarter of 22 by 22, or 121 pixels.
        const QImage cellImage = strip.copy(cell, row * cell, cell, cell);
        EXPECT_GE(contrastingPixels(cellImage, panels[row], 0.5), 22 * 22 / 4);
    }
    EXPECT_TRUE(test::saveScreenshot(enlarged(strip, 2), "StatusIconOnPanels"));
}

}  // namespace
}  // namespace ondrel::platform
