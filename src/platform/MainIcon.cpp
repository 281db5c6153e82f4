#include "platform/MainIcon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <array>

namespace {

constexpr std::array DrawnSizes = {16, 22, 24, 32, 48, 64, 128, 256};

QString drawnFile(int size)
{
    return QStringLiteral(":/icons/palvora-%1.png").arg(size);
}

// Drawn from the SVG at the wanted size when the SVG image plugin is there; otherwise the
// next larger drawing scaled down, which still looks clean.
QPixmap pixmapAt(int size)
{
    QImageReader svg(QStringLiteral(":/icons/palvora.svg"));
    svg.setScaledSize(QSize(size, size));
    QImage image = svg.read();
    if (image.isNull()) {
        int source = DrawnSizes.back();
        for (const int drawn : DrawnSizes) {
            if (drawn >= size) {
                source = drawn;
                break;
            }
        }
        image = QImage(drawnFile(source))
                    .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return QPixmap::fromImage(image);
}

} // namespace

QIcon LoadMainIcon(int size)
{
    // The resources live in a static library: without this call its object file would not
    // be linked in and the icon would be empty.
    static const bool resourcesReady = [] {
        Q_INIT_RESOURCE(palvora);
        return true;
    }();
    Q_UNUSED(resourcesReady);

    QIcon icon;
    bool drawnAtSize = false;
    for (const int drawn : DrawnSizes) {
        icon.addFile(drawnFile(drawn), QSize(drawn, drawn));
        drawnAtSize = drawnAtSize || drawn == size;
    }
    if (size > 0 && !drawnAtSize)
        icon.addPixmap(pixmapAt(size));
    return icon;
}
