/*
 * Recolours an icon through its alpha. pixmap() renders the source and replaces its colours;
 * paint() asks it for the largest square that fits, in device pixels, and centres the result.
 */
#include "platform/gui/TemplateIconEngine.h"

#include <QPainter>

namespace ondrel::platform {

TemplateIconEngine::TemplateIconEngine(QIcon source, QColor color)
    : source_(std::move(source)), color_(color) {}

QPixmap TemplateIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    // The ratio of 1.0 makes `size` count as plain pixels; paint() has already applied the
    // screen's scale.
    QImage image = source_.pixmap(size, 1.0, mode, state)
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn multiplies the fill by the alpha already there: a half-transparent pixel stays half
    // transparent in the new colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    QColor color = color_;
    if (mode == QIcon::Disabled) {
        color.setAlphaF(color.alphaF() * 0.5);
    }
    painter.fillRect(image.rect(), color);
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

void TemplateIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                               QIcon::State state) {
    const qreal scale = painter->device()->devicePixelRatioF();
    const QSize side =
        QSize(rect.width(), rect.width()).boundedTo(QSize(rect.height(), rect.height()));
    QPixmap drawn = pixmap(side * scale, mode, state);
    drawn.setDevicePixelRatio(scale);
    // Centring uses the size really drawn, as the source may give less than asked. A 22-wide
    // result in a 30-wide rect starts 4 in.
    const QSize shown = drawn.deviceIndependentSize().toSize();
    const QPoint at = rect.topLeft() + QPoint((rect.width() - shown.width()) / 2,
                                              (rect.height() - shown.height()) / 2);
    painter->drawPixmap(at, drawn);
}

QIconEngine* TemplateIconEngine::clone() const {
    return new TemplateIconEngine(source_, color_);
}

QList<QSize> TemplateIconEngine::availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) {
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

}  // namespace ondrel::platform
