#pragma once

#include <QByteArray>
#include <QCollator>
#include <QList>

// The one order of names used for sorting and for "comes after": the user's collation with
// case ignored and numbers compared by value (IMG_2 before IMG_10), ties broken by the raw
// bytes, so two different names never compare equal.
class NameOrder
{
public:
    NameOrder();
    explicit NameOrder(const QLocale &locale);

    int compare(const QByteArray &a, const QByteArray &b) const;
    bool less(const QByteArray &a, const QByteArray &b) const { return compare(a, b) < 0; }

    void sort(QList<QByteArray> &names) const;
    // Positions of `names` in ascending order, so that lists kept beside it can follow.
    QList<qsizetype> sortedIndexes(const QList<QByteArray> &names) const;
    // Of `names`, the `count` smallest that come after `after`, ascending. Cheaper than a
    // full sort when a big folder only needs its next few names.
    QList<QByteArray> firstAfter(const QList<QByteArray> &names, const QByteArray &after,
                                 qsizetype count) const;

private:
    QCollator m_collator;
};
