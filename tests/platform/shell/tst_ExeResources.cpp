#include "core/settings/TqzPrjInfo.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QImage>
#include <QTest>

#include <windows.h>

#include <map>

namespace {

// palvora.exe as a file of resources, loaded without running any of it.
class ExeResources
{
public:
    ExeResources()
        : m_path(TestEnvironment::binaryPath(QStringLiteral("src/app/palvora.exe"))),
          m_module(LoadLibraryExW(m_path.toStdWString().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~ExeResources()
    {
        if (m_module)
            FreeLibrary(m_module);
    }
    ExeResources(const ExeResources &) = delete;
    ExeResources &operator=(const ExeResources &) = delete;

    const QString &path() const { return m_path; }
    HMODULE module() const { return m_module; }

    QByteArray resource(const wchar_t *name, const wchar_t *type) const
    {
        HRSRC found = FindResourceW(m_module, name, type);
        HGLOBAL loaded = found ? LoadResource(m_module, found) : nullptr;
        const void *data = loaded ? LockResource(loaded) : nullptr;
        if (!data)
            return {};
        return QByteArray(static_cast<const char *>(data), int(SizeofResource(m_module, found)));
    }

private:
    QString m_path;
    HMODULE m_module;
};

// One entry of an icon group as the resource compiler stores it (GRPICONDIRENTRY, 14 bytes).
struct GroupEntry
{
    int side;
    int bitCount;
    quint16 id;
};

std::map<int, GroupEntry> groupEntries(const QByteArray &group)
{
    std::map<int, GroupEntry> entries;
    if (group.size() < 6)
        return entries;
    const auto *bytes = reinterpret_cast<const uchar *>(group.constData());
    const int count = bytes[4] | bytes[5] << 8;
    for (int i = 0; i < count && 6 + (i + 1) * 14 <= group.size(); ++i) {
        const uchar *entry = bytes + 6 + i * 14;
        const int side = entry[0] == 0 ? 256 : entry[0];
        entries[side] = GroupEntry{side, entry[6] | entry[7] << 8,
                                   quint16(entry[12] | entry[13] << 8)};
    }
    return entries;
}

QString versionString(const QByteArray &info, const wchar_t *name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.constData(), query.c_str(), &value, &length) || !value)
        return QStringLiteral("<missing>");
    return QString::fromWCharArray(static_cast<const wchar_t *>(value));
}

} // namespace

class tst_ExeResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void iconHoldsEveryDrawnSize_data();
    void iconHoldsEveryDrawnSize();
    void windowsDrawsTheIcon();
    void versionInformation();
};

// The icon is packed at build time from the drawings; each size must be the drawing itself,
// so a drawing changed later cannot leave a stale icon in the program file.
void tst_ExeResources::iconHoldsEveryDrawnSize_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%d", side) << side;
}

void tst_ExeResources::iconHoldsEveryDrawnSize()
{
    QFETCH(int, side);
    const ExeResources exe;
    QVERIFY2(exe.module(), qPrintable(exe.path()));
    const std::map<int, GroupEntry> entries = groupEntries(exe.resource(L"IDI_ICON1", RT_GROUP_ICON));
    const auto entry = entries.find(side);
    QVERIFY2(entry != entries.end(), "no such size in the icon");
    QCOMPARE(entry->second.bitCount, 32);

    QFile drawing(QStringLiteral(PALVORA_ICON_DIR "/palvora-%1.png").arg(side));
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QCOMPARE(exe.resource(MAKEINTRESOURCEW(entry->second.id), RT_ICON), drawing.readAll());
}

// What Explorer and the taskbar do with it: Windows picks a size and makes an icon of it.
void tst_ExeResources::windowsDrawsTheIcon()
{
    const ExeResources exe;
    QVERIFY(exe.module());
    const auto icon = static_cast<HICON>(
        LoadImageW(exe.module(), L"IDI_ICON1", IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR));
    QVERIFY(icon);
    const QImage image = QImage::fromHICON(icon);
    DestroyIcon(icon);
    QCOMPARE(image.size(), QSize(48, 48));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) > 200;
    QVERIFY2(opaque > 48 * 48 / 4, qPrintable(QString::number(opaque)));
}

// The numbers of the project's version, and the product version the title shows.
void tst_ExeResources::versionInformation()
{
    const ExeResources exe;
    const std::wstring path = exe.path().toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    QVERIFY(size > 0);
    QByteArray info(int(size), '\0');
    QVERIFY(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    QVERIFY(VerQueryValueW(info.constData(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    QVERIFY(fixed && length >= sizeof(VS_FIXEDFILEINFO));
    const QString numbers = QStringLiteral("%1.%2.%3.%4")
                                .arg(HIWORD(fixed->dwFileVersionMS))
                                .arg(LOWORD(fixed->dwFileVersionMS))
                                .arg(HIWORD(fixed->dwFileVersionLS))
                                .arg(LOWORD(fixed->dwFileVersionLS));
    QCOMPARE(numbers, QStringLiteral(PALVORA_VERSION));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

    QCOMPARE(versionString(info, L"FileVersion"), QStringLiteral(PALVORA_VERSION));
    QCOMPARE(QStringLiteral("Palvora ") + versionString(info, L"ProductVersion"),
             TqzPrjInfo::TitleText());
    QCOMPARE(versionString(info, L"OriginalFilename"), QStringLiteral("palvora.exe"));
}

QTEST_MAIN(tst_ExeResources)
#include "tst_ExeResources.moc"
