/*
 * Builds the translucent strip with its centred white text lines and measures them for the layout.
 * Which lines exist is fixed at construction; later calls change only fonts, countdown text and
 * geometry. After setScale() the heights must be read again and a newly computed band handed to
 * place(), since nothing here moves the labels by itself.
 */
#include "show/CaptionBand.h"

#include "core/breaks/TimeLeft.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

namespace {

// About 22 and 17 points at 96 DPI: readable from a step back, where the gauge is not.
constexpr qreal CaptionPixels = 30.0;
constexpr qreal NotePixels = 22.0;
// Black at this alpha: a light picture keeps its look, white text on it still reads.
constexpr int BandAlpha = 130;

QLabel *makeLine(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

void setPixelSize(QLabel *label, qreal pixels, qreal scale)
{
    QFont font = label->font();
    // A pixel size must be above zero, so tiny scales stop at 1; at scale 1.5 the caption's 30
    // becomes 45.
    font.setPixelSize(qMax(1, qRound(pixels * scale)));
    font.setBold(true);
    label->setFont(font);
}

int lineHeight(const QLabel *label)
{
    // isHidden() reflects an explicit hide only, so a line has its height even before the break
    // window is shown; isVisible() would give 0 then.
    return label->isHidden() ? 0 : QFontMetrics(label->font()).height();
}

} // namespace

QString CaptionBand::captionText(Kind kind, qint64 secondsLeft)
{
    const QString what = kind == Kind::Short ? QStringLiteral("Short break")
                                             : QStringLiteral("Break");
    return QStringLiteral("%1 \u00b7 %2 left").arg(what, TimeLeft::text(secondsLeft));
}

QString CaptionBand::shortBreakLine()
{
    return QStringLiteral("Short break: look at something far away");
}

CaptionBand::CaptionBand(Style style, QWidget *parent)
    : QWidget(parent), m_kind(style.kind), m_withCaption(style.withCaption)
{
    setObjectName(QStringLiteral("bandCaption"));
    m_caption = makeLine(QStringLiteral("labCaption"), this);
    m_note = makeLine(QStringLiteral("labShortBreak"), this);
    m_caption->setVisible(m_withCaption);
    m_note->setVisible(m_kind == Kind::Short);
    if (m_kind == Kind::Short)
        m_note->setText(shortBreakLine());
    // An explicit hide keeps an empty band hidden when its parent is shown.
    setVisible(m_withCaption || m_kind == Kind::Short);
    setScale(1);
}

void CaptionBand::setScale(qreal scale)
{
    setPixelSize(m_caption, CaptionPixels, scale);
    setPixelSize(m_note, NotePixels, scale);
}

void CaptionBand::setSecondsLeft(qint64 secondsLeft)
{
    if (m_withCaption)
        m_caption->setText(captionText(m_kind, secondsLeft));
}

int CaptionBand::captionHeight() const
{
    return lineHeight(m_caption);
}

int CaptionBand::noteHeight() const
{
    return lineHeight(m_note);
}

void CaptionBand::place(const BreakLayout::Band &band)
{
    setGeometry(band.band);
    // The lines' rectangles are the window's; the labels are the band's children.
    m_caption->setGeometry(band.caption.translated(-band.band.topLeft()));
    // With the band's top at 35, a line at y 41 in the window lands at y 6 here.
    m_note->setGeometry(band.note.translated(-band.band.topLeft()));
}

QString CaptionBand::caption() const
{
    return m_withCaption ? m_caption->text() : QString();
}

QString CaptionBand::note() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void CaptionBand::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Alpha 130 of 255 leaves about 49% of the picture: pure white beneath turns into a grey of
    // 125.
    painter.fillRect(rect(), QColor(0, 0, 0, BandAlpha));
}
