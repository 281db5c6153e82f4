#include "NameOrder.h"

#include <QCollatorSortKey>
#include <QLocale>
#include <algorithm>
#include <vector>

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

// A name with its collation key, made once per name: a folder of 100,000 pictures would
// otherwise call the collator some two million times while sorting.
struct Keyed
{
    QCollatorSortKey key;
    qsizetype index;
};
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

QList<qsizetype> NameOrder::sortedIndexes(const QList<QByteArray> &names) const
{
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({m_collator.sortKey(QString::fromUtf8(names.at(i))), i});
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed &x, const Keyed &y) {
        const int c = x.key.compare(y.key);
        if (c != 0)
            return c < 0;
        return names.at(x.index) < names.at(y.index);
    });
    QList<qsizetype> order;
    order.reserve(names.size());
    for (const Keyed &k : keyed)
        order.append(k.index);
    return order;
}

void NameOrder::sort(QList<QByteArray> &names) const
{
    const QList<qsizetype> order = sortedIndexes(names);
    QList<QByteArray> sorted;
    sorted.reserve(names.size());
    for (qsizetype i : order)
        sorted.append(names.at(i));
    names.swap(sorted);
}

QList<QByteArray> NameOrder::firstAfter(const QList<QByteArray> &names, const QByteArray &after,
                                        qsizetype count) const
{
    QList<QByteArray> result;
    if (count <= 0)
        return result;
    const QCollatorSortKey afterKey = m_collator.sortKey(QString::fromUtf8(after));
    auto less = [&](const Keyed &x, const Keyed &y) {
        const int c = x.key.compare(y.key);
        if (c != 0)
            return c < 0;
        return names.at(x.index) < names.at(y.index);
    };
    // Only the names after `after` are kept, and of those only the smallest few are put in
    // order: a fill takes at most a hundred-odd names from a folder that may hold 100,000.
    std::vector<Keyed> keyed;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QCollatorSortKey key = m_collator.sortKey(QString::fromUtf8(names.at(i)));
        const int c = key.compare(afterKey);
        if (c > 0 || (c == 0 && names.at(i) > after))
            keyed.push_back({std::move(key), i});
    }
    if (qsizetype(keyed.size()) > count) {
        std::nth_element(keyed.begin(), keyed.begin() + count, keyed.end(), less);
        keyed.erase(keyed.begin() + count, keyed.end());
    }
    std::sort(keyed.begin(), keyed.end(), less);
    result.reserve(qsizetype(keyed.size()));
    for (const Keyed &k : keyed)
        result.append(names.at(k.index));
    return result;
}
