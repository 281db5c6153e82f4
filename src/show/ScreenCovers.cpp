#include "show/ScreenCovers.h"

#include "core/Logging.h"
#include "show/ScreenCover.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

ScreenCovers::ScreenCovers(CaptionBand::Style band, QObject *parent)
    : QObject(parent), m_band(band)
{
    // A screen plugged in, pulled out or made primary during a break gets or loses its
    // window; the break goes on.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenCovers::screensChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ScreenCovers::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ScreenCovers::screensChanged);
}

ScreenCovers::~ScreenCovers() = default;

QList<ScreenCover *> ScreenCovers::list() const
{
    QList<ScreenCover *> out;
    for (const auto &cover : m_covers)
        out.append(cover.get());
    return out;
}

void ScreenCovers::sync(const QScreen *own)
{
    dropStale(own);
    for (QScreen *screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::geometryChanged, this, &ScreenCovers::screensChanged,
                Qt::UniqueConnection);
        // A screen without an area (an output being switched on) has nothing to cover yet.
        if (screen == own || screen->geometry().isEmpty() || isCovered(screen))
            continue;
        add(screen);
    }
}

void ScreenCovers::dropStale(const QScreen *own)
{
    // A cover goes with its screen, when its screen became the show window's, and when its
    // screen changed size or scale (it is made anew for the screen as it is now).
    const QList<QScreen *> screens = QGuiApplication::screens();
    std::erase_if(m_covers, [&](const std::unique_ptr<ScreenCover> &cover) {
        QScreen *screen = cover->targetScreen();
        const bool keep =
            screen && screen != own && screens.contains(screen) && cover->fitsScreen();
        if (!keep)
            qCInfo(lcShow, "screen cover removed");
        return !keep;
    });
}

bool ScreenCovers::isCovered(const QScreen *screen) const
{
    return std::any_of(m_covers.begin(), m_covers.end(),
                       [&](const auto &cover) { return cover->targetScreen() == screen; });
}

void ScreenCovers::add(QScreen *screen)
{
    auto cover = std::make_unique<ScreenCover>(screen, m_band);
    connect(cover.get(), &ScreenCover::closeRequested, this, &ScreenCovers::closeRequested);
    Q_EMIT coverMade(cover.get());
    cover->cover();
    qCInfo(lcShow, "screen cover on %s", qUtf8Printable(screen->name()));
    m_covers.push_back(std::move(cover));
}

void ScreenCovers::setSecondsLeft(qint64 seconds)
{
    for (const auto &cover : m_covers)
        cover->setSecondsLeft(seconds);
}

void ScreenCovers::raise()
{
    for (const auto &cover : m_covers)
        cover->raise();
}

void ScreenCovers::dismiss()
{
    for (const auto &cover : m_covers)
        cover->dismiss();
}
