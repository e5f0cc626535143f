#include "platform/gui/MessageBoxAlertPresenter.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <vector>

#include "platform/gui/Alert.h"

namespace ondrel::platform {

namespace {

constexpr int kIconSize = 64;

// The application's icon, with the style's sign in its lower right corner for the
// two styles that ask the user to look twice. Null when the application has none.
QPixmap iconFor(const QMessageBox& box, AlertStyle style) {
    const QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull()) {
        return {};
    }
    const qreal ratio = box.devicePixelRatio();
    QPixmap icon = appIcon.pixmap(QSize(kIconSize, kIconSize), ratio);
    if (style == AlertStyle::informational) {
        return icon;
    }
    const QIcon sign =
        box.style()->standardIcon(style == AlertStyle::critical ? QStyle::SP_MessageBoxCritical
                                                                : QStyle::SP_MessageBoxWarning,
                                  nullptr, &box);
    QPainter painter(&icon);
    const int side = kIconSize / 2;
    painter.drawPixmap(QRect(kIconSize - side, kIconSize - side, side, side),
                       sign.pixmap(QSize(side, side), ratio));
    return icon;
}

QMessageBox::Icon standardIconFor(AlertStyle style) {
    switch (style) {
        case AlertStyle::critical:
            return QMessageBox::Critical;
        case AlertStyle::informational:
            return QMessageBox::Information;
        case AlertStyle::warning:
            break;
    }
    return QMessageBox::Warning;
}

}  // namespace

int MessageBoxAlertPresenter::present(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(QGuiApplication::applicationDisplayName());
    // Alerts may come from the assistant window, which stays above other windows;
    // beneath it the alert would block the application out of sight.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.messageText());
    box.setInformativeText(alert.informativeText());
    // The labels are QMessageBox's own; found by the names it gives them. Texts are
    // shown as they are, never read as markup.
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
        label->setTextFormat(Qt::PlainText);
        // QMessageBox sizes itself to the longest word of the informative text,
        // which leaves a sentence in a tall narrow column; lines of some 45
        // characters read better.
        const QFontMetrics metrics = label->fontMetrics();
        label->setMinimumWidth(std::min(metrics.horizontalAdvance(alert.informativeText()),
                                        45 * metrics.averageCharWidth()));
    }
    const QPixmap icon = iconFor(box, alert.alertStyle());
    if (icon.isNull()) {
        box.setIcon(standardIconFor(alert.alertStyle()));
    } else {
        box.setIconPixmap(icon);
    }

    QStringList titles = alert.buttonTitles();
    if (titles.isEmpty()) {
        titles.append(QStringLiteral("OK"));
    }
    std::vector<QPushButton*> buttons;
    for (const QString& title : titles) {
        buttons.push_back(box.addButton(
            title, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    box.setDefaultButton(buttons.front());
    if (buttons.size() > 1) {
        box.setEscapeButton(buttons.back());
    }
    box.exec();

    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            return Alert::firstButtonReturn + static_cast<int>(i);
        }
    }
    // With one button Escape presses it, with more the last; nothing else closes
    // the box, so this is not reached.
    return Alert::firstButtonReturn;
}

}  // namespace ondrel::platform
