#pragma once

#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace ondrel::platform {

// The application's icon in the desktop's system tray: an XEmbed tray (a panel's
// notification area, trayer) or a StatusNotifierItem host (KDE Plasma, the GNOME
// AppIndicator extension), whichever Qt finds.
//
// A template image is a monochrome shape of which only the alpha counts; the item
// paints it in one colour that stands out from the panel: near-white on a dark
// panel, near-black on a light one. Under XEmbed it looks at the panel behind the
// icon once the tray has embedded it; a StatusNotifierItem host shows us nothing of
// its panel, so there it goes by the desktop: GNOME's top bar is dark whatever the
// theme, elsewhere the panel follows the colour scheme of our own palette.
//
// Under XEmbed the button's bounds are the icon's geometry, once the tray has taken
// the icon in; until then, and always under a StatusNotifierItem host, which tells
// us nothing of the icon's place, they are a 1x1 rect at the cursor as it was when
// the icon was last clicked, pulled inside the screen's available area.
// buttonBoundsChanged() tells when the tray has given the icon its place, so that
// something shown from the bounds before can follow. Main thread only.
class StatusItem final : public QObject {
    Q_OBJECT
public:
    // Runs on the main thread after a left click on the icon, with the status item
    // as the sender, once the click's own event handling has returned (so the
    // action may run a modal loop).
    using Action = std::function<void(QObject* sender)>;

    // The icon joins the tray at once, as an empty square until it has an image, so
    // that the tray has placed it by the time the application shows anything there.
    StatusItem();
    ~StatusItem() override;

    void setImage(const QIcon& image, bool isTemplate);
    // The image as the tray shows it, a template one in its panel colour.
    QIcon image() const { return tray_->icon(); }
    // The colour a template image is painted in now; invalid for other images.
    QColor templateColor() const { return isTemplate_ ? templateColor_ : QColor(); }
    // The colour a template image takes on a panel of this background.
    static QColor templateColorForPanel(const QColor& panelBackground);

    // A left click sends the action, unless the item has a menu: then the click
    // pops the menu up instead, as popUpStatusItemMenu() does. A double click is the
    // one click of its first press.
    void setAction(Action action) { action_ = std::move(action); }
    // Not owned; an item whose menu is deleted has none.
    void setMenu(QMenu* menu) { menu_ = menu; }
    QMenu* menu() const { return menu_.data(); }

    // Pops `menu` up under the icon (above it when the icon is at the bottom of the
    // screen) and returns when the menu has closed, after its action has run.
    void popUpStatusItemMenu(QMenu* menu);

    // Whether the icon is in a tray, so there is a button to anchor at.
    bool hasButton() const;
    // The button's place on the screen, in global coordinates; see above.
    QRect buttonBounds() const;

signals:
    // The tray has given the icon its place (XEmbed only).
    void buttonBoundsChanged();

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void click();
    void applyImage();
    void pollForEmbedding();
    std::optional<QColor> samplePanel(const QRect& geometry) const;

    std::unique_ptr<QSystemTrayIcon> tray_;
    QIcon source_;
    bool isTemplate_ = false;
    QColor templateColor_;
    Action action_;
    QPointer<QMenu> menu_;
    std::optional<QPoint> clickCursor_;
    // Polls for the tray's embedding of the icon, which Qt does not announce. Until
    // then the geometry is that of the icon's own window, not yet in the tray.
    QTimer embedPoll_;
    int embedPolls_ = 0;
    QRect unembeddedGeometry_;
    QRect lastGeometry_;
    bool embedded_ = false;
};

}  // namespace ondrel::platform
