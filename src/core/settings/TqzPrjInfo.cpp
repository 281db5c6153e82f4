#include "core/settings/TqzPrjInfo.h"

#include "core/Version.h"

#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr char Section[] = "PROGRAM";
const QString IniBaseName = QStringLiteral("Palvora.ini");
#ifdef Q_OS_WIN
const QString SettingsFolder = QStringLiteral("/Palvora/");
#else
const QString SettingsFolder = QStringLiteral("/palvora/");
#endif

const QTime DefaultDayStart(6, 0);

// Strictly HH:MM, 00:00 to 23:59; anything else is the default.
QTime parseDayStart(const QByteArray &text)
{
    if (text.size() != 5 || text[2] != ':')
        return DefaultDayStart;
    for (int i : {0, 1, 3, 4}) {
        if (text[i] < '0' || text[i] > '9')
            return DefaultDayStart;
    }
    const QTime time((text[0] - '0') * 10 + (text[1] - '0'), (text[3] - '0') * 10 + (text[4] - '0'));
    return time.isValid() ? time : DefaultDayStart;
}

QByteArray dayStartText(QTime time)
{
    return (time.isValid() ? time : DefaultDayStart).toString(QStringLiteral("HH:mm")).toLatin1();
}

IniFile::KeyValues breakOptionValues(const BreakOptions &o)
{
    return {{"PreBreakNotice", QByteArray::number(o.preBreakNotice)},
            {"PostponeMinutes", QByteArray::number(o.postponeMinutes)},
            {"MaxPostpones", QByteArray::number(o.maxPostpones)},
            {"NaturalBreak", QByteArray::number(o.naturalBreak)},
            {"AwayAfter", QByteArray::number(o.awayAfter)},
            {"HoldLocked", QByteArray::number(o.holdLocked)},
            {"HoldFullscreen", QByteArray::number(o.holdFullscreen)},
            {"HoldDnd", QByteArray::number(o.holdDnd)},
            {"HoldMeeting", QByteArray::number(o.holdMeeting)},
            {"HoldLimit", QByteArray::number(o.holdLimit)},
            {"DayStart", dayStartText(o.dayStart)}};
}

} // namespace

TqzPrjInfo::Location TqzPrjInfo::locate()
{
    Location location;
    location.appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    if (QFileInfo::exists(location.appDir + IniBaseName)) {
        location.iniFileName = location.appDir + IniBaseName;
        location.defaultDirImage = pathBytes(location.appDir);
        return location;
    }
    location.iniFileName = configHome() + SettingsFolder + IniBaseName;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    if (!pictures.endsWith(QLatin1Char('/')))
        pictures += QLatin1Char('/');
    location.defaultDirImage = pathBytes(pictures);
    return location;
}

QString TqzPrjInfo::configHome()
{
#ifdef Q_OS_WIN
    // Where Windows keeps a user's roaming settings. Without it there is no place that is
    // certainly the user's own.
    const QString appData = QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA"));
    if (QDir::isAbsolutePath(appData))
        return QDir::cleanPath(appData);
    throw PalvoraError(QStringLiteral("APPDATA is not set to an absolute path; cannot find the "
                                      "settings folder"));
#else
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
#endif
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

    const BreakOptions d;
    BreakOptions &o = FBreakOptions;
    o.preBreakNotice = ini.readInteger(Section, "PreBreakNotice", d.preBreakNotice);
    o.postponeMinutes = ini.readInteger(Section, "PostponeMinutes", d.postponeMinutes);
    o.maxPostpones = ini.readInteger(Section, "MaxPostpones", d.maxPostpones);
    o.naturalBreak = ini.readInteger(Section, "NaturalBreak", d.naturalBreak);
    o.awayAfter = ini.readInteger(Section, "AwayAfter", d.awayAfter);
    o.holdLocked = ini.readInteger(Section, "HoldLocked", d.holdLocked);
    o.holdFullscreen = ini.readInteger(Section, "HoldFullscreen", d.holdFullscreen);
    o.holdDnd = ini.readInteger(Section, "HoldDnd", d.holdDnd);
    o.holdMeeting = ini.readInteger(Section, "HoldMeeting", d.holdMeeting);
    o.holdLimit = ini.readInteger(Section, "HoldLimit", d.holdLimit);
    o.dayStart = parseDayStart(ini.readString(Section, "DayStart", QByteArray()));
    FPauseUntil = BreakPause::parse(ini.readString(Section, "PauseUntil", QByteArray()));
    const QByteArray deferred = ini.readString(Section, "BreakDeferred", QByteArray());
    FBreakDeferred = BreakDeferred::parse(deferred);
    FBreakDeferredStored = !deferred.isEmpty();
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

void TqzPrjInfo::SetPreBreakNotice(qint32 value)
{
    FBreakOptions.preBreakNotice = value;
    writeKey("PreBreakNotice", QByteArray::number(value));
}

void TqzPrjInfo::SetPostponeMinutes(qint32 value)
{
    FBreakOptions.postponeMinutes = value;
    writeKey("PostponeMinutes", QByteArray::number(value));
}

void TqzPrjInfo::SetMaxPostpones(qint32 value)
{
    FBreakOptions.maxPostpones = value;
    writeKey("MaxPostpones", QByteArray::number(value));
}

void TqzPrjInfo::SetNaturalBreak(qint32 value)
{
    FBreakOptions.naturalBreak = value;
    writeKey("NaturalBreak", QByteArray::number(value));
}

void TqzPrjInfo::SetAwayAfter(qint32 value)
{
    FBreakOptions.awayAfter = value;
    writeKey("AwayAfter", QByteArray::number(value));
}

void TqzPrjInfo::SetHoldLocked(qint32 value)
{
    FBreakOptions.holdLocked = value;
    writeKey("HoldLocked", QByteArray::number(value));
}

void TqzPrjInfo::SetHoldFullscreen(qint32 value)
{
    FBreakOptions.holdFullscreen = value;
    writeKey("HoldFullscreen", QByteArray::number(value));
}

void TqzPrjInfo::SetHoldDnd(qint32 value)
{
    FBreakOptions.holdDnd = value;
    writeKey("HoldDnd", QByteArray::number(value));
}

void TqzPrjInfo::SetHoldMeeting(qint32 value)
{
    FBreakOptions.holdMeeting = value;
    writeKey("HoldMeeting", QByteArray::number(value));
}

void TqzPrjInfo::SetHoldLimit(qint32 value)
{
    FBreakOptions.holdLimit = value;
    writeKey("HoldLimit", QByteArray::number(value));
}

void TqzPrjInfo::SetDayStart(QTime value)
{
    FBreakOptions.dayStart = value.isValid() ? QTime(value.hour(), value.minute()) : DefaultDayStart;
    writeKey("DayStart", dayStartText(FBreakOptions.dayStart));
}

void TqzPrjInfo::SetPauseUntil(const BreakPause &value)
{
    FPauseUntil = value;
    writeKey("PauseUntil", value.text());
}

void TqzPrjInfo::SetBreakDeferred(const BreakDeferred &value)
{
    FBreakDeferred = value;
    FBreakDeferredStored = value.isValid();
    writeKey("BreakDeferred", value.text());
}

void TqzPrjInfo::SetBreakOptions(const BreakOptions &options)
{
    FBreakOptions = options;
    FBreakOptions.dayStart = options.dayStart.isValid()
                                 ? QTime(options.dayStart.hour(), options.dayStart.minute())
                                 : DefaultDayStart;
    writeKeys(breakOptionValues(FBreakOptions));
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
