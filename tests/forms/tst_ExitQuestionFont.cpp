#include "forms/ProgramServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGlyphRun>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>
#include <QTimer>
#include <QTest>

#include <functional>

// The exit question is Korean. On a system without a Hangul font it shows empty boxes, so the
// installed fonts must cover it: the box's text is laid out in the box's own font, with the
// font fallback the desktop would use (fontconfig), and every character must have a real glyph
// in the font it actually lands in.
class tst_ExitQuestionFont : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingGlyphsAreSeen_data();
    void missingGlyphsAreSeen();
    void questionHasEveryGlyph();

private:
    // Characters of `text` that fall back to the empty box in `font`, each with the font family
    // it landed in; empty when every character has its glyph.
    static QStringList missingGlyphs(const QString &text, const QFont &font);
};

QStringList tst_ExitQuestionFont::missingGlyphs(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();

    QStringList missing;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t ch = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                : char32_t(text.at(i).unicode());
        const int length = ch > 0xFFFF ? 2 : 1;
        const QList<QGlyphRun> runs = layout.glyphRuns(int(i), length);
        bool covered = !runs.isEmpty();
        QString family;
        for (const QGlyphRun &run : runs) {
            const QRawFont raw = run.rawFont();
            family = raw.familyName();
            // Glyph 0 is the font's "missing" box.
            covered = covered && raw.supportsCharacter(ch) && !run.glyphIndexes().contains(0u);
        }
        if (!covered) {
            missing << QStringLiteral("U+%1 in '%2'")
                           .arg(uint(ch), 4, 16, QLatin1Char('0'))
                           .arg(family);
        }
        i += length;
    }
    return missing;
}

void tst_ExitQuestionFont::missingGlyphsAreSeen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("missing");

    QTest::newRow("Latin") << QStringLiteral("Palvora (OK)") << 0;
    // Private use code points beyond the BMP, which no font we install gives a glyph.
    QTest::newRow("plane 16 private use") << QString::fromUcs4(U"a\U0010FFFDb") << 1;
    QTest::newRow("two in private use") << QString::fromUcs4(U"\U000F0000x\U0010FFFD") << 2;
}

// The check itself: it finds characters that have no glyph anywhere, and lets plain text pass.
void tst_ExitQuestionFont::missingGlyphsAreSeen()
{
    QFETCH(QString, text);
    QFETCH(int, missing);
    const QStringList found = missingGlyphs(text, QApplication::font());
    QVERIFY2(found.size() == missing, qPrintable(found.join(QStringLiteral(", "))));
}

void tst_ExitQuestionFont::questionHasEveryGlyph()
{
    const ProgramServices hooks = ProgramServices().withDefaults();
    QString text;
    QFont font;
    bool seen = false;
    auto *poll = new QTimer(this);
    poll->setInterval(0);
    connect(poll, &QTimer::timeout, this, [&, poll] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        // The label the box shows its text in, with the font it is drawn in there.
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            text = label->text();
            font = label->font();
            seen = true;
        }
        box->button(QMessageBox::Cancel)->click();
    });
    poll->start();
    QVERIFY(!hooks.confirmExit(nullptr));
    QVERIFY(seen);
    QCOMPARE(text, QStringLiteral("Palvora 을(를) 종료할까요?"));

    const QStringList missing = missingGlyphs(text, font);
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("no glyph for %1 (font '%2'); is fonts-nanum installed?")
                            .arg(missing.join(QStringLiteral(", ")), font.family())));
}

QTEST_MAIN(tst_ExitQuestionFont)
#include "tst_ExitQuestionFont.moc"
