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

private:
    QCollator m_collator;
};
