#include "tray/PausedIcon.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <array>

namespace {

constexpr std::array PausedSizes = {16, 22, 24, 32, 48, 64, 128};

// Grey from the picture's own brightness, lifted towards white and a little transparent: the
// program's shape stays recognisable, the colour that says "active" is gone.
QImage greyed(const QImage &source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = 96 + qGray(pixel) * 5 / 8;
            line[x] = qRgba(grey, grey, grey, qAlpha(pixel) * 3 / 4);
        }
    }
    return image;
}

QPixmap pausedAt(const QIcon &normal, int size)
{
    QImage image = greyed(normal.pixmap(QSize(size, size), 1.0).toImage());
    if (image.isNull())
        image = QImage(size, size, QImage::Format_ARGB32);
    if (image.size() != QSize(size, size))
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge takes a good half of the icon: at 16 pixels anything smaller is a smudge.
    const qreal badge = size * 0.6;
    const QRectF disc(size - badge, size - badge, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(disc);
    painter.setBrush(Qt::white);
    const qreal barWidth = badge * 0.18;
    const qreal barHeight = badge * 0.5;
    const qreal top = disc.center().y() - barHeight / 2;
    const qreal gap = badge * 0.12;
    painter.drawRect(QRectF(disc.center().x() - gap / 2 - barWidth, top, barWidth, barHeight));
    painter.drawRect(QRectF(disc.center().x() + gap / 2, top, barWidth, barHeight));
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QIcon PausedIcon(const QIcon &normal)
{
    QIcon icon;
    for (const int size : PausedSizes)
        icon.addPixmap(pausedAt(normal, size));
    return icon;
}
