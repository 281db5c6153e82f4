#include "PictureView.h"

#include "Placement.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>

PictureView::PictureView(QWidget *parent)
    : QWidget(parent)
{
    // Everything we draw is opaque; this spares Qt painting the window colour first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_notice = false;
    m_noticeText.clear();
    update();
}

void PictureView::setNotice(const QString &text, const QSize &canvas)
{
    // The decoded picture is of no further use and can be large: let it go now.
    m_picture = QImage();
    m_notice = true;
    m_noticeText = text;
    m_canvas = canvas;
    update();
}

QFont PictureView::noticeFont()
{
    QFont font(QStringLiteral("Arial Black"));
    font.setPointSize(40);
    font.setWeight(QFont::Black);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void PictureView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_notice) {
        painter.fillRect(event->rect(), Qt::white);
        if (m_canvas.isEmpty())
            return;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Laid out on a canvas of the display area's size; when the control has that size
        // (the usual case: the window covers the screen) the scale is 1.
        painter.scale(qreal(width()) / m_canvas.width(), qreal(height()) / m_canvas.height());
        const QFont font = noticeFont();
        painter.setFont(font);
        const QFontMetrics metrics(font, this);
        const int w = metrics.horizontalAdvance(m_noticeText);
        const int h = metrics.height();
        const int x = Placement::half(m_canvas.width() - w);
        const int y = Placement::half(m_canvas.height() - h);
        painter.setPen(Qt::black);
        painter.drawText(x, y + metrics.ascent(), m_noticeText);
        return;
    }
    if (m_picture.isNull()) {
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    if (m_picture.deviceIndependentSize() == QSizeF(size())) {
        // Decoded for this screen's device pixels: drawn pixel for pixel, never resampled.
        const QRect r = event->rect();
        const qreal ratio = m_picture.devicePixelRatio();
        painter.drawImage(QRectF(r), m_picture,
                          QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio,
                                 r.height() * ratio));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}
