#include "TqzPrjInfo.h"

#include "Version.h"

#include "IniFile.h"
#include "PalvoraError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr char Section[] = "PROGRAM";
const QString IniBaseName = QStringLiteral("Palvora.ini");

} // namespace

TqzPrjInfo::Location TqzPrjInfo::locate()
{
    Location location;
    location.appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (QFileInfo::exists(location.appDir + IniBaseName)) {
        location.iniFileName = location.appDir + IniBaseName;
        location.defaultDirImage = QFile::encodeName(location.appDir);
        return location;
    }
    location.iniFileName = configHome() + QStringLiteral("/palvora/") + IniBaseName;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    if (!pictures.endsWith(QLatin1Char('/')))
        pictures += QLatin1Char('/');
    location.defaultDirImage = QFile::encodeName(pictures);
    return location;
}

QString TqzPrjInfo::configHome()
{
    // A relative XDG_CONFIG_HOME is no valid setting and is passed over. Without either
    // variable Qt would answer "/.config": settings in the root folder are nobody's, so the
    // program says what is missing instead.
    const QString xdg = QFile::decodeName(qgetenv("XDG_CONFIG_HOME"));
    if (xdg.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(xdg);
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (home.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(home + QStringLiteral("/.config"));
    throw PalvoraError(QStringLiteral("neither HOME nor XDG_CONFIG_HOME is set to an absolute "
                                      "path; cannot find the settings folder"));
}

TqzPrjInfo::TqzPrjInfo(const Location &location)
    : FAppDir(location.appDir), FIniFileName(location.iniFileName),
      FDefaultDirImage(location.defaultDirImage)
{
    // One snapshot of the file for all keys: the values belong together.
    const IniFile ini(FIniFileName);
    // Said once, where the process reads its settings: the later reads see the same file.
    if (!ini.readError().isEmpty()) {
        std::fprintf(stderr, "Palvora: %s; running on the default settings\n",
                     qPrintable(ini.readError()));
    }
    FDirImage = ini.readString(Section, "DirImage", location.defaultDirImage);
    FSearchWork = ini.readString(Section, "SearchWork", QByteArray());
    FImgFileName = ini.readString(Section, "ImgFileName", QByteArray());
    FAlarmBetween = ini.readInteger(Section, "tmrAlarmBetween", 45);
    FShowDuration = ini.readInteger(Section, "tmrShowDuration", 120);
    FChangePicture = ini.readInteger(Section, "tmrChangePicture", 7);
}

QString TqzPrjInfo::VersionText()
{
    // The build number (fourth part of the project version) is not shown.
    return QStringLiteral("%1.%2 release %3")
        .arg(Version::Major)
        .arg(Version::Minor)
        .arg(Version::Release);
}

QString TqzPrjInfo::TitleText()
{
    return QStringLiteral("Palvora ") + VersionText();
}

bool TqzPrjInfo::ReadConfirmExit() const
{
    return IniFile(FIniFileName).readBool(Section, "ConfirmExit", false);
}

void TqzPrjInfo::throwWriteError(const QString &iniFileName, const IniFile &ini)
{
    throw PalvoraError(QStringLiteral("Unable to write to %1: %2").arg(iniFileName, ini.errorString()));
}

void TqzPrjInfo::writeKey(const char *key, const QByteArray &value)
{
    IniFile ini(FIniFileName);
    if (!ini.writeString(Section, key, value))
        throwWriteError(FIniFileName, ini);
}

void TqzPrjInfo::SetDirImage(const QByteArray &value)
{
    FDirImage = value;
    writeKey("DirImage", value);
}

void TqzPrjInfo::SetSearchWork(const QByteArray &value)
{
    FSearchWork = value;
    writeKey("SearchWork", value);
}

void TqzPrjInfo::SetImgFileName(const QByteArray &value)
{
    FImgFileName = value;
    writeKey("ImgFileName", value);
}

void TqzPrjInfo::SetAlarmBetween(qint32 value)
{
    FAlarmBetween = value;
    writeKey("tmrAlarmBetween", QByteArray::number(value));
}

void TqzPrjInfo::SetShowDuration(qint32 value)
{
    FShowDuration = value;
    writeKey("tmrShowDuration", QByteArray::number(value));
}

void TqzPrjInfo::SetChangePicture(qint32 value)
{
    FChangePicture = value;
    writeKey("tmrChangePicture", QByteArray::number(value));
}

void TqzPrjInfo::SetPosition(const QByteArray &searchWork, const QByteArray &imgFileName)
{
    AssignPosition(searchWork, imgFileName);
    writeKeys({{"SearchWork", searchWork}, {"ImgFileName", imgFileName}});
}

void TqzPrjInfo::AssignPosition(const QByteArray &searchWork, const QByteArray &imgFileName)
{
    FSearchWork = searchWork;
    FImgFileName = imgFileName;
}

void TqzPrjInfo::WritePosition(const QString &iniFileName, const QByteArray &dirImage,
                               const QByteArray &defaultDirImage, const QByteArray &searchWork,
                               const QByteArray &imgFileName)
{
    IniFile ini(iniFileName);
    if (!ini.writeStringsIf(Section, {"DirImage", dirImage, defaultDirImage},
                            {{"SearchWork", searchWork}, {"ImgFileName", imgFileName}}))
        throwWriteError(iniFileName, ini);
}

void TqzPrjInfo::SetImageFolder(const QByteArray &dirImage)
{
    FDirImage = dirImage;
    FSearchWork.clear();
    FImgFileName.clear();
    writeKeys({{"DirImage", dirImage}, {"SearchWork", QByteArray()}, {"ImgFileName", QByteArray()}});
}

void TqzPrjInfo::SetPeriods(qint32 alarmBetween, qint32 showDuration, qint32 changePicture)
{
    FAlarmBetween = alarmBetween;
    FShowDuration = showDuration;
    FChangePicture = changePicture;
    writeKeys({{"tmrAlarmBetween", QByteArray::number(alarmBetween)},
               {"tmrShowDuration", QByteArray::number(showDuration)},
               {"tmrChangePicture", QByteArray::number(changePicture)}});
}

void TqzPrjInfo::writeKeys(const IniFile::KeyValues &values)
{
    writeKeys(FIniFileName, values);
}

void TqzPrjInfo::writeKeys(const QString &iniFileName, const IniFile::KeyValues &values)
{
    IniFile ini(iniFileName);
    if (!ini.writeStrings(Section, values))
        throwWriteError(iniFileName, ini);
}

void TqzPrjInfo::ReloadPosition()
{
    const IniFile ini(FIniFileName);
    FSearchWork = ini.readString(Section, "SearchWork", QByteArray());
    FImgFileName = ini.readString(Section, "ImgFileName", QByteArray());
}
