#include "core/PathFit.h"

namespace {

const QChar Delimiter = QLatin1Char('/');

// The text up to and including the last "/", empty when there is none.
QString directoryPart(const QString &path)
{
    return path.left(path.lastIndexOf(Delimiter) + 1);
}

// The text after the last "/", the whole path when there is none.
QString lastName(const QString &path)
{
    return path.mid(path.lastIndexOf(Delimiter) + 1);
}

} // namespace

QString TrimTrailingDelimiter(const QString &path)
{
    if (path.endsWith(Delimiter))
        return path.chopped(1);
    return path;
}

QString FitPathToWidth(const QString &path, const PathWidthFunction &width, int maxWidth)
{
    if (path.isEmpty())
        return QString();
    const auto fits = [&](const QString &text) { return width(text) < maxWidth; };

    // All trailing slashes go, not just one: "/home/ann//" would otherwise leave an empty
    // last name and shorten to nothing. What remains of the root is the root itself.
    QString p = path;
    while (p.endsWith(Delimiter))
        p.chop(1);
    if (p.isEmpty())
        p = Delimiter;
    if (fits(p) || p == Delimiter)
        return p;

    const QString name = lastName(p);
    QString head = TrimTrailingDelimiter(directoryPart(p));
    head = TrimTrailingDelimiter(directoryPart(head));
    while (!head.isEmpty()) {
        const QString candidate = head + QStringLiteral("/.../") + name;
        if (fits(candidate))
            return candidate;
        head = TrimTrailingDelimiter(directoryPart(head));
    }
    return name;
}
