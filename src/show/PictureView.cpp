#include "show/PictureView.h"

#include "decoder/Placement.h"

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
    m_noticeDetail.clear();
    m_noticeFolder.clear();
    update();
}

void PictureView::setNotice(const QString &text, const QSize &canvas, const QString &detail,
                            const QString &folder)
{
    // The decoded picture is of no further use and can be large: let it go now.
    m_picture = QImage();
    m_notice = true;
    m_noticeText = text;
    m_noticeDetail = detail;
    m_noticeFolder = folder;
    m_canvas = canvas;
    update();
}

QFont PictureView::noticeDetailFont() const
{
    QFont detail = font();
    detail.setPointSize(14);
    detail.setStyleStrategy(QFont::PreferAntialias);
    return detail;
}

QString PictureView::noticeDetailLine() const
{
    if (!m_notice || m_noticeDetail.isEmpty())
        return QString();
    const QFontMetrics metrics(noticeDetailFont(), this);
    const QString whole = m_noticeDetail.arg(m_noticeFolder);
    const int room = m_canvas.width() - 4 * metrics.averageCharWidth();
    if (metrics.horizontalAdvance(whole) <= room)
        return whole;
    // Only the folder gives way: what the line says around it stays readable.
    const int rest = metrics.horizontalAdvance(m_noticeDetail.arg(QString()));
    return m_noticeDetail.arg(
        metrics.elidedText(m_noticeFolder, Qt::ElideMiddle, qMax(0, room - rest)));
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

        const QString detail = noticeDetailLine();
        if (!detail.isEmpty()) {
            // Half a line of its own below the notice, so that the two read as separate lines.
            const QFont detailFont = noticeDetailFont();
            const QFontMetrics detailMetrics(detailFont, this);
            painter.setFont(detailFont);
            const int detailX =
                Placement::half(m_canvas.width() - detailMetrics.horizontalAdvance(detail));
            const int detailTop = y + h + detailMetrics.height() / 2;
            painter.drawText(detailX, detailTop + detailMetrics.ascent(), detail);
        }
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
