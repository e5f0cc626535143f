#include "platform/gui/StatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QScreen>

#include "platform/gui/PopupPlacement.h"
#include "platform/gui/TemplateIconEngine.h"

namespace ondrel::platform {

namespace {

const QColor kOnDarkPanel(0xf6, 0xf5, 0xf4);
const QColor kOnLightPanel(0x2e, 0x34, 0x36);

constexpr int kEmbedPollMs = 100;
constexpr int kEmbedPollLimit = 50;

bool isDark(const QColor& color) {
    const QColor rgb = color.toRgb();
    const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return luminance < 0.5;
}

bool desktopPanelIsDark() {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    for (const QByteArray& name : desktop.split(':')) {
        if (name == "GNOME" || name == "UBUNTU") {
            return true;
        }
    }
    return isDark(QGuiApplication::palette().color(QPalette::Window));
}

QScreen* screenAt(const QPoint& point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

StatusItem::StatusItem() : tray_(std::make_unique<QSystemTrayIcon>()) {
    connect(tray_.get(), &QSystemTrayIcon::activated, this, &StatusItem::activated);
    templateColor_ = desktopPanelIsDark() ? kOnDarkPanel : kOnLightPanel;

    QPixmap empty(22, 22);
    empty.fill(Qt::transparent);
    tray_->setIcon(QIcon(empty));
    tray_->show();
    // A StatusNotifierItem host, or no tray at all, gives no geometry ever.
    unembeddedGeometry_ = tray_->geometry();
    if (!unembeddedGeometry_.isEmpty()) {
        embedPoll_.setInterval(kEmbedPollMs);
        connect(&embedPoll_, &QTimer::timeout, this, &StatusItem::pollForEmbedding);
        embedPoll_.start();
    }
}

StatusItem::~StatusItem() = default;

QColor StatusItem::templateColorForPanel(const QColor& panelBackground) {
    return isDark(panelBackground) ? kOnDarkPanel : kOnLightPanel;
}

void StatusItem::setImage(const QIcon& image, bool isTemplate) {
    source_ = image;
    isTemplate_ = isTemplate;
    applyImage();
}

void StatusItem::applyImage() {
    if (source_.isNull()) {
        return;
    }
    tray_->setIcon(isTemplate_ ? QIcon(new TemplateIconEngine(source_, templateColor_)) : source_);
}

void StatusItem::pollForEmbedding() {
    const QRect geometry = tray_->geometry();
    // The tray may still be resizing the icon; a geometry that holds over one poll
    // is the final one. One that never leaves the icon's first place may really be
    // its place in the tray, at the screen's corner.
    const bool settled = !geometry.isEmpty() && geometry == lastGeometry_ &&
                         (geometry != unembeddedGeometry_ || embedPolls_ >= kEmbedPollLimit);
    lastGeometry_ = geometry;
    ++embedPolls_;
    if (!settled) {
        if (embedPolls_ > kEmbedPollLimit) {
            embedPoll_.stop();
        }
        return;
    }
    embedPoll_.stop();
    embedded_ = true;
    if (const std::optional<QColor> panel = samplePanel(geometry)) {
        const QColor color = templateColorForPanel(*panel);
        if (color != templateColor_) {
            templateColor_ = color;
            applyImage();
        }
    }
    emit buttonBoundsChanged();
}

std::optional<QColor> StatusItem::samplePanel(const QRect& geometry) const {
    QScreen* screen = screenAt(geometry.center());
    const QRect local = geometry.translated(-screen->geometry().topLeft());
    const QImage shot =
        screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    if (shot.width() < 2 || shot.height() < 2) {
        return std::nullopt;
    }
    // The shape keeps clear of the icon's corners, so they show the panel.
    const QPoint corners[] = {{0, 0},
                              {shot.width() - 1, 0},
                              {0, shot.height() - 1},
                              {shot.width() - 1, shot.height() - 1}};
    int red = 0;
    int green = 0;
    int blue = 0;
    for (const QPoint& corner : corners) {
        const QColor pixel = shot.pixelColor(corner);
        red += pixel.red();
        green += pixel.green();
        blue += pixel.blue();
    }
    return QColor(red / 4, green / 4, blue / 4);
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) {
        return;
    }
    clickCursor_ = QCursor::pos();
    // Qt calls us from inside the icon's mouse handler; the action's menu or modal
    // alert runs a loop of its own, which must not nest inside that handler.
    QMetaObject::invokeMethod(this, &StatusItem::click, Qt::QueuedConnection);
}

void StatusItem::click() {
    if (menu_ != nullptr) {
        popUpStatusItemMenu(menu_);
    } else if (action_) {
        action_(this);
    }
}

void StatusItem::popUpStatusItemMenu(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    const QRect anchor = buttonBounds();
    menu->ensurePolished();
    const PopupPlacement placement = placePopup(anchor, menu->sizeHint(), RectEdge::minY,
                                                screenAt(anchor.center())->availableGeometry(), 0);
    menu->exec(placement.frame.topLeft());
}

bool StatusItem::hasButton() const {
    return tray_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

QRect StatusItem::buttonBounds() const {
    // Read at every call: the icon moves when other icons join or leave the tray. Once
    // it has left its first place, the tray has it, even before the polls settle.
    const QRect geometry = tray_->geometry();
    if (!geometry.isEmpty() && (embedded_ || geometry != unembeddedGeometry_)) {
        return geometry;
    }
    const QPoint cursor = clickCursor_.value_or(QCursor::pos());
    return cursorAnchor(cursor, screenAt(cursor)->availableGeometry());
}

}  // namespace ondrel::platform
