/*
 * Tests alerts in two layers. The Alert tests put a recording presenter in place of the real one
 * and check what is presented, on which thread, and what runModal returns: the button's code on
 * the main thread, queuedReturn on another. The last test shows real message boxes. As runModal
 * blocks there until the box closes, whenTheBoxShows has to be called first; it leaves a timer
 * behind that inspects and answers the box from inside the modal event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <future>
#include <thread>

#include "platform/gui/Alert.h"
#include "support/gui/RecordingAlertPresenter.h"
#include "support/gui/WaitFor.h"

namespace ondrel::platform {
namespace {

Alert makeAlert(AlertStyle style, const QString& message, const QString& informative,
                const QStringList& buttons = {}) {
    Alert alert;
    alert.setAlertStyle(style);
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    for (const QString& title : buttons) {
        alert.addButtonWithTitle(title);
    }
    return alert;
}

TEST(Alert, OnTheMainThreadIsPresentedAtOnceAndAnswersTheButtonPressed) {
    test::RecordingAlertPresenterScope recording;
    // Neither a style nor a button is set, so this alert covers the defaults: warning, and an
    // empty list of titles.
    Alert plain;  // the style nobody sets is warning
    plain.setMessageText("Network is not available.");
    EXPECT_EQ(plain.runModal(), Alert::firstButtonReturn);

    // Answers come as firstButtonReturn plus the position of the button, so this one stands for
    // "Cancel", the second title.
    recording->setNextAnswer(Alert::firstButtonReturn + 1);
    const Alert twoButtons = makeAlert(
        AlertStyle::critical, "Google Assistant",
        "Please attach Audio Input device to start with Google Assistant", {"Retry", "Cancel"});
    EXPECT_EQ(twoButtons.runModal(), Alert::firstButtonReturn + 1);

    const auto shown = recording->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].style, AlertStyle::warning);
    EXPECT_EQ(shown[0].messageText, "Network is not available.");
    EXPECT_TRUE(shown[0].buttonTitles.isEmpty());
    EXPECT_EQ(shown[1].style, AlertStyle::critical);
    EXPECT_EQ(shown[1].informativeText,
              "Please attach Audio Input device to start with Google Assistant");
    EXPECT_EQ(shown[1].buttonTitles, (QStringList{"Retry", "Cancel"}));
    EXPECT_EQ(shown[0].thread, std::this_thread::get_id());
}

TEST(Alert, OffTheMainThreadIsQueuedThereInOrderAndTheCallerGoesOn) {
    test::RecordingAlertPresenterScope recording;
    const auto mainThread = std::this_thread::get_id();
    // The main thread does not run its loop until the worker has returned: a
    // runModal that waited for it would never return.
    std::promise<std::pair<int, int>> answers;
    auto answered = answers.get_future();
    std::thread worker([&] {
        const int first = makeAlert(AlertStyle::warning, "Ondrel Alert",
                                    "You are not connected to internet, Please connect to use "
                                    "Ondrel.",
                                    {"OK"})
                              .runModal();
        const int second = makeAlert(AlertStyle::informational, "Second", "").runModal();
        answers.set_value({first, second});
    });
    const bool returned = answered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    worker.join();
    ASSERT_TRUE(returned) << "runModal waited for the main thread";
    EXPECT_EQ(answered.get(), std::make_pair(Alert::queuedReturn, Alert::queuedReturn));
    // The worker has returned, but the main thread has not run its event loop yet, so both alerts
    // are still queued.
    EXPECT_TRUE(recording->shown().empty());

    // Waiting here on the main thread is what lets the queued alerts be presented.
    ASSERT_TRUE(test::waitFor([&] { return recording->shown().size() == 2; }));
    const auto shown = recording->shown();
    EXPECT_EQ(shown[0].messageText, "Ondrel Alert");
    EXPECT_EQ(shown[0].buttonTitles, QStringList{"OK"});
    EXPECT_EQ(shown[1].messageText, "Second");
    EXPECT_EQ(shown[0].thread, mainThread);
    EXPECT_EQ(shown[1].thread, mainThread);
}

// The application's icon as the program will have one: a round badge.
QIcon testApplicationIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 128, 128);
    fill.setColorAt(0, QColor(66, 133, 244));
    fill.setColorAt(1, QColor(52, 168, 83));
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(8, 8, 112, 112);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(52, 30, 24, 48, 12, 12);
    painter.drawRect(62, 82, 4, 16);
    return QIcon(pixmap);
}

// Runs `act` on the message box once it is on screen, from the event loop that
// the box's exec() runs. A box that never shows is closed after a bound, so a
// failure cannot hang the suite.
void whenTheBoxShows(const std::function<void(QMessageBox&)>& act) {
    // The timer and the counter live on the heap because this function returns before the box
    // exists. The lambda copies both pointers and act itself, so nothing refers to the caller's
    // stack.
    auto* poll = new QTimer;
    auto* waited = new int(0);
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Being the active modal widget is not enough: the window must also be exposed, so that
        // act works on a box that is really on screen.
        const bool shown =
            box != nullptr && box->windowHandle() != nullptr && box->windowHandle()->isExposed();
        // The counter goes up only while the box is missing. At one poll every 20 ms, the 500th
        // gives up after about 10 seconds.
        if (!shown && ++*waited < 500) {
            return;
        }
        // Polling ends before act runs, so no later tick can touch the deleted counter. The timer
        // is deleted later because its own signal is being handled at this moment.
        poll->stop();
        poll->deleteLater();
        delete waited;
        if (!shown) {
            ADD_FAILURE() << "the message box did not show";
            if (box != nullptr) {
                // Ends the box's exec(), so that the blocked runModal returns and the test can go
                // on to fail.
                box->reject();
            }
            return;
        }
        act(*box);
    });
    poll->start(20);
}

TEST(MessageBoxAlertPresenter, ShowsTheAlertWithTheApplicationsIconAndAnswersTheButtonPressed) {
    // The icon belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QIcon previousIcon = QApplication::windowIcon();
    QApplication::setWindowIcon(testApplicationIcon());

    whenTheBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Ondrel Alert");
        EXPECT_EQ(box.informativeText(),
                  "You are not connected to internet, Please connect to use Ondrel.");
        EXPECT_FALSE(box.iconPixmap().isNull());
        EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // The alert was given no titles, yet the box has one button, "OK", and pressing it answers
        // firstButtonReturn.
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.buttons().front()->text(), "OK");
        const QString dir = QStringLiteral(ONDREL_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(box.grab().save(dir + "/Alert.png"));
        // Return presses the box's default button, which closes it and lets runModal come back.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&box, &enter);
    });
    EXPECT_EQ(makeAlert(AlertStyle::warning, "Ondrel Alert",
                        "You are not connected to internet, Please connect to use Ondrel.")
                  .runModal(),
              Alert::firstButtonReturn);

    whenTheBoxShows([](QMessageBox& box) {
        ASSERT_EQ(box.buttons().size(), 3);
        EXPECT_EQ(box.defaultButton()->text(), "Open Settings");
        const QString dir = QStringLiteral(ONDREL_SCREENSHOT_DIR);
        EXPECT_TRUE(box.grab().save(dir + "/AlertCritical.png"));
        // Looks the button up by its text, so the test does not depend on the order in which the
        // box lists its buttons. "Later" is the second title given, hence firstButtonReturn + 1
        // below.
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == "Later") {
                button->click();
            }
        }
    });
    EXPECT_EQ(makeAlert(AlertStyle::critical, "Google Assistant",
                        "Please attach Audio Input device to start with Google Assistant",
                        {"Open Settings", "Later", "Cancel"})
                  .runModal(),
              Alert::firstButtonReturn + 1);

    QApplication::setWindowIcon(previousIcon);
}

}  // namespace
}  // namespace ondrel::platform
