#pragma once

#include <gtest/gtest.h>

#include <QIcon>
#include <QSystemTrayIcon>

#include "platform/Bundle.h"
#include "platform/gui/StatusItem.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {

// The program's own status icon in the test desktop's tray (trayer along the top
// edge, icons at the right); interface files of the views come from the test's
// folder.
class TrayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::waitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
            << "no XEmbed tray on the display";
        const QString icon = Bundle::main().urlForResource("icons/statusIcon", "svg").toLocalFile();
        ASSERT_FALSE(icon.isEmpty()) << "the statusIcon resource is missing";
        statusIcon = QIcon(icon);
        ASSERT_FALSE(statusIcon.pixmap(22, 22).isNull()) << "the SVG icon does not render";
        qputenv("ONDREL_RESOURCE_DIR", ONDREL_TEST_RESOURCE_DIR);
    }
    void TearDown() override { qunsetenv("ONDREL_RESOURCE_DIR"); }

    // Puts the item in the tray and waits until the tray has given it its place for
    // good; the bounds are then a real icon's, not the 1x1 anchor at the cursor.
    static QRect embed(StatusItem& item, const QIcon& icon) {
        bool placed = false;
        QObject scope;
        QObject::connect(&item, &StatusItem::buttonBoundsChanged, &scope, [&] { placed = true; });
        item.setImage(icon, true);
        test::waitFor([&] { return placed; });
        return item.buttonBounds();
    }

    QIcon statusIcon;
};

}  // namespace ondrel::platform
