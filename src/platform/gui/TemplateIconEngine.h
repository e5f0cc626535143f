#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>

namespace ondrel::platform {

// Draws a template image: only the alpha of the source icon counts, filled with one
// colour at whatever size the tray asks for, so a vector source stays sharp.
class TemplateIconEngine final : public QIconEngine {
public:
    TemplateIconEngine(QIcon source, QColor color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override { return QStringLiteral("ondrel-template"); }
    // The sizes a StatusNotifierItem host is sent; the tray's own sizes among them.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

    QColor color() const { return color_; }

private:
    QIcon source_;
    QColor color_;
};

}  // namespace ondrel::platform
