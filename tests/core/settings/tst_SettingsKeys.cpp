#include "core/settings/SettingsKeys.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

// README's settings table is what a person editing Palvora.ini by hand reads: it must name
// every key the program reads, no key it does not, and the default each one really has.

namespace {

using KeyDefaults = QList<std::pair<QString, QString>>;

// The rows "| `Key` | meaning | default |" of README's "## Settings" section, in order.
KeyDefaults readmeRows(const QByteArray &readme)
{
    static const QRegularExpression row(QStringLiteral("^\\| `([A-Za-z]+)` \\| .* \\| ([^|]+) \\|$"));
    KeyDefaults rows;
    bool inSettings = false;
    for (const QByteArray &line : readme.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1String("## ")))
            inSettings = text == QLatin1String("## Settings");
        const QRegularExpressionMatch match = row.match(text);
        if (inSettings && match.hasMatch())
            rows.append({match.captured(1), match.captured(2).trimmed()});
    }
    return rows;
}

} // namespace

class tst_SettingsKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readmeListsEveryKeyWithItsDefault();
    void readmeRowsAreFound();
};

void tst_SettingsKeys::readmeListsEveryKeyWithItsDefault()
{
    QFile readme(QStringLiteral(PALVORA_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.errorString()));
    KeyDefaults table;
    for (const SettingsKey &key : SettingsKeys::all())
        table.append({QString::fromLatin1(key.name), key.defaultText()});
    QCOMPARE(readmeRows(readme.readAll()), table);
}

// The reader of README itself: a row out of the section, or one of another shape, is not
// taken for a key, so that the comparison above cannot pass on rows it never saw.
void tst_SettingsKeys::readmeRowsAreFound()
{
    const QByteArray text = "## Use\n| `Elsewhere` | not a setting | 1 |\n"
                            "## Settings\n| Key | Meaning | Default |\n|---|---|---|\n"
                            "| `DirImage` | folder | your Pictures folder (portable: there) |\n"
                            "| `tmrAlarmBetween` | minutes (30-180 | here) | 45 |\n"
                            "| `Mixed` key | no name alone | 3 |\n"
                            "## Next\n| `After` | not a setting | 2 |\n";
    const KeyDefaults expected{
        {QStringLiteral("DirImage"), QStringLiteral("your Pictures folder (portable: there)")},
        {QStringLiteral("tmrAlarmBetween"), QStringLiteral("45")}};
    QCOMPARE(readmeRows(text), expected);
}

QTEST_GUILESS_MAIN(tst_SettingsKeys)
#include "tst_SettingsKeys.moc"
