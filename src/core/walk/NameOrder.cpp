#include "core/walk/NameOrder.h"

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

// Sorts positions of `names` by a key made once per name (`keyOf`) and compared by
// `compareKeys`, ties broken by the raw bytes. A merge sort: it stays within the list even
// when a system's collation should not be the strict order it promises to be.
template<typename KeyOf, typename CompareKeys>
QList<qsizetype> sortedBy(const QList<QByteArray> &names, KeyOf keyOf, CompareKeys compareKeys)
{
    using Key = decltype(keyOf(names.front()));
    struct Keyed
    {
        Key key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keyed.push_back({keyOf(names.at(i)), i});
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed &x, const Keyed &y) {
        const int c = compareKeys(x.key, y.key);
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
#ifdef Q_OS_WIN
    // Qt's collation keys on Windows do not follow CompareString's order (Qt 6.4 compares the
    // key's bytes as UTF-16 units, past the key's end too): sort by the comparison itself,
    // the one "comes after" uses.
    return sortedBy(
        names, [](const QByteArray &name) { return QString::fromUtf8(name); },
        [this](const QString &x, const QString &y) { return m_collator.compare(x, y); });
#else
    // A collation key made once per name: a folder of 100,000 pictures would otherwise call
    // the collator some two million times while sorting.
    return sortedBy(
        names, [this](const QByteArray &name) { return m_collator.sortKey(QString::fromUtf8(name)); },
        [](const QCollatorSortKey &x, const QCollatorSortKey &y) { return x.compare(y); });
#endif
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
    // Only the names after `after` are looked at, and of those only the smallest few are kept
    // (a bounded heap): a fill takes a hundred-odd names from a folder that may hold 100,000,
    // so making a collation key for every name would cost far more than the comparisons.
    struct Candidate
    {
        qsizetype index;
        QString text;
    };
    auto less = [&](const Candidate &x, const Candidate &y) {
        const int c = m_collator.compare(x.text, y.text);
        if (c != 0)
            return c < 0;
        return names.at(x.index) < names.at(y.index);
    };

    QList<QByteArray> result;
    if (count <= 0)
        return result;
    const QString afterText = QString::fromUtf8(after);
    std::vector<Candidate> heap; // the largest kept name on top
    heap.reserve(size_t(std::min(count, names.size())) + 1);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names.at(i);
        Candidate candidate{i, QString::fromUtf8(name)};
        const int c = m_collator.compare(candidate.text, afterText);
        if (c < 0 || (c == 0 && !(name > after)))
            continue;
        if (qsizetype(heap.size()) < count) {
            heap.push_back(std::move(candidate));
            std::push_heap(heap.begin(), heap.end(), less);
        } else if (less(candidate, heap.front())) {
            std::pop_heap(heap.begin(), heap.end(), less);
            heap.back() = std::move(candidate);
            std::push_heap(heap.begin(), heap.end(), less);
        }
    }
    std::sort_heap(heap.begin(), heap.end(), less);
    result.reserve(qsizetype(heap.size()));
    for (const Candidate &candidate : heap)
        result.append(names.at(candidate.index));
    return result;
}
