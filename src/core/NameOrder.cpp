#include "NameOrder.h"

#include <QLocale>
#include <algorithm>

namespace {
QLocale collationLocale()
{
    // Under the C locale the collator falls back to plain code-point order, which would
    // put every upper-case name first and IMG_10 before IMG_2; use English rules instead.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}
} // namespace

NameOrder::NameOrder() : NameOrder(collationLocale()) {}

NameOrder::NameOrder(const QLocale &locale) : m_collator(locale)
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    m_collator.setIgnorePunctuation(false);
}

int NameOrder::compare(const QByteArray &a, const QByteArray &b) const
{
    if (a == b)
        return 0;
    const int byCollation = m_collator.compare(QString::fromUtf8(a), QString::fromUtf8(b));
    if (byCollation != 0)
        return byCollation < 0 ? -1 : 1;
    // QByteArray's comparison is unsigned bytewise, a proper prefix being the smaller.
    return a < b ? -1 : 1;
}

void NameOrder::sort(QList<QByteArray> &names) const
{
    // Sort keys are made once per name: a folder of 100,000 pictures would otherwise call the
    // collator some two million times.
    struct Keyed
    {
        QCollatorSortKey key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({m_collator.sortKey(QString::fromUtf8(names.at(i))), i});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &x, const Keyed &y) {
        const int c = x.key.compare(y.key);
        if (c != 0)
            return c < 0;
        return names.at(x.index) < names.at(y.index);
    });
    QList<QByteArray> sorted;
    sorted.reserve(names.size());
    for (const Keyed &k : keyed)
        sorted.append(names.at(k.index));
    names.swap(sorted);
}
