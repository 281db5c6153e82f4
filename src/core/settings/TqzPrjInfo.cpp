#include "core/settings/TqzPrjInfo.h"

#include "core/Version.h"

#include "core/PalvoraError.h"
#include "core/PathBytes.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsKeys.h"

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

namespace K = SettingsKeys;

qint32 readInteger(const IniFile &ini, const char *name)
{
    return ini.readInteger(Section, name, K::key(name).defaultInteger());
}

BreakOptions readBreakOptions(const IniFile &ini)
{
    BreakOptions options;
    for (const SettingsKey &key : K::all()) {
        if (key.option)
            options.*key.option = ini.readInteger(Section, key.name, key.defaultInteger());
    }
    options.dayStart = K::parseTime(ini.readString(Section, K::DayStart, QByteArray()));
    // Kept as written: an unreadable text is the scheduler's to report, and the window shows
    // it to be mended rather than losing it.
    options.workingHours =
        QString::fromUtf8(ini.readString(Section, K::WorkingHours, QByteArray())).trimmed();
    return options;
}

// In the table's order, DayStart last: the order a new file gets its lines in.
// `held` is the file as it is now: a later option at its default is left out where it is
// not in the file yet.
IniFile::KeyValues breakOptionValues(const BreakOptions &options, const IniFile &held)
{
    IniFile::KeyValues values;
    for (const SettingsKey &key : K::all()) {
        if (!key.option)
            continue;
        const qint32 value = options.*key.option;
        if (key.writtenWhenChosen && value == key.defaultInteger()
            && !held.value(Section, key.name))
            continue;
        values.append({key.name, QByteArray::number(value)});
    }
    values.append({K::DayStart, K::timeText(options.dayStart)});
    return values;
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

TqzPrjInfo::TqzPrjInfo(const Location &location, QObject *parent)
    : QObject(parent), FAppDir(location.appDir), m_iniFileName(location.iniFileName),
      m_defaultDirImage(location.defaultDirImage)
{
    // One snapshot of the file for all keys: the values belong together.
    const IniFile ini(m_iniFileName);
    // Said once, where the process reads its settings: the later reads see the same file.
    if (!ini.readError().isEmpty()) {
        std::fprintf(stderr, "Palvora: %s; running on the default settings\n",
                     qPrintable(ini.readError()));
    }
    FDirImage = ini.readString(Section, K::DirImage, location.defaultDirImage);
    FSearchWork = ini.readString(Section, K::SearchWork, QByteArray());
    FImgFileName = ini.readString(Section, K::ImgFileName, QByteArray());
    FAlarmBetween = readInteger(ini, K::AlarmBetween);
    FShowDuration = readInteger(ini, K::ShowDuration);
    FChangePicture = readInteger(ini, K::ChangePicture);
    m_breakOptions = readBreakOptions(ini);
    m_pauseUntil = BreakPause::parse(ini.readString(Section, K::PauseUntil, QByteArray()));
    const QByteArray deferred = ini.readString(Section, K::BreakDeferred, QByteArray());
    m_breakDeferred = BreakDeferred::parse(deferred);
    m_breakDeferredStored = !deferred.isEmpty();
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
    return IniFile(m_iniFileName).readBool(Section, K::ConfirmExit,
                                          K::key(K::ConfirmExit).defaultInteger() != 0);
}

void TqzPrjInfo::throwWriteError(const QString &iniFileName, const IniFile &ini)
{
    throw PalvoraError(QStringLiteral("Unable to write to %1: %2").arg(iniFileName, ini.errorString()));
}

void TqzPrjInfo::writeKey(const char *key, const QByteArray &value)
{
    IniFile ini(m_iniFileName);
    if (!ini.writeString(Section, key, value))
        throwWriteError(m_iniFileName, ini);
}

void TqzPrjInfo::SetDirImage(const QByteArray &value)
{
    FDirImage = value;
    writeKey(K::DirImage, value);
    Q_EMIT imageFolderChanged(FDirImage);
}

void TqzPrjInfo::SetSearchWork(const QByteArray &value)
{
    FSearchWork = value;
    writeKey(K::SearchWork, value);
}

void TqzPrjInfo::SetImgFileName(const QByteArray &value)
{
    FImgFileName = value;
    writeKey(K::ImgFileName, value);
}

void TqzPrjInfo::SetAlarmBetween(qint32 value)
{
    FAlarmBetween = value;
    writeKey(K::AlarmBetween, QByteArray::number(value));
    Q_EMIT periodsChanged();
}

void TqzPrjInfo::SetShowDuration(qint32 value)
{
    FShowDuration = value;
    writeKey(K::ShowDuration, QByteArray::number(value));
    Q_EMIT periodsChanged();
}

void TqzPrjInfo::SetChangePicture(qint32 value)
{
    FChangePicture = value;
    writeKey(K::ChangePicture, QByteArray::number(value));
    Q_EMIT periodsChanged();
}

void TqzPrjInfo::SetPauseUntil(const BreakPause &value)
{
    m_pauseUntil = value;
    writeKey(K::PauseUntil, value.text());
}

void TqzPrjInfo::SetBreakDeferred(const BreakDeferred &value)
{
    m_breakDeferred = value;
    m_breakDeferredStored = value.isValid();
    writeKey(K::BreakDeferred, value.text());
}

void TqzPrjInfo::SetBreakOptions(const BreakOptions &options)
{
    m_breakOptions = options;
    // The field holds what a fresh read of the file would give.
    m_breakOptions.dayStart = K::parseTime(K::timeText(options.dayStart));
    m_breakOptions.workingHours = options.workingHours.trimmed();
    const IniFile held(m_iniFileName);
    IniFile::KeyValues values = breakOptionValues(m_breakOptions, held);
    // Working hours came later than the other options: a file that never had them gets no
    // empty line for them, but hours once set are cleared in place.
    if (!m_breakOptions.workingHours.isEmpty() || held.value(Section, K::WorkingHours))
        values.append({K::WorkingHours, m_breakOptions.workingHours.toUtf8()});
    writeKeys(values);
    Q_EMIT breakOptionsChanged();
}

void TqzPrjInfo::SetPosition(const QByteArray &searchWork, const QByteArray &imgFileName)
{
    AssignPosition(searchWork, imgFileName);
    writeKeys({{K::SearchWork, searchWork}, {K::ImgFileName, imgFileName}});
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
    if (!ini.writeStringsIf(Section, {K::DirImage, dirImage, defaultDirImage},
                            {{K::SearchWork, searchWork}, {K::ImgFileName, imgFileName}}))
        throwWriteError(iniFileName, ini);
}

void TqzPrjInfo::SetImageFolder(const QByteArray &dirImage)
{
    FDirImage = dirImage;
    FSearchWork.clear();
    FImgFileName.clear();
    writeKeys({{K::DirImage, dirImage}, {K::SearchWork, QByteArray()}, {K::ImgFileName, QByteArray()}});
    Q_EMIT imageFolderChanged(FDirImage);
}

void TqzPrjInfo::SetPeriods(qint32 alarmBetween, qint32 showDuration, qint32 changePicture)
{
    FAlarmBetween = alarmBetween;
    FShowDuration = showDuration;
    FChangePicture = changePicture;
    writeKeys({{K::AlarmBetween, QByteArray::number(alarmBetween)},
               {K::ShowDuration, QByteArray::number(showDuration)},
               {K::ChangePicture, QByteArray::number(changePicture)}});
    Q_EMIT periodsChanged();
}

void TqzPrjInfo::writeKeys(const IniFile::KeyValues &values)
{
    writeKeys(m_iniFileName, values);
}

void TqzPrjInfo::writeKeys(const QString &iniFileName, const IniFile::KeyValues &values)
{
    IniFile ini(iniFileName);
    if (!ini.writeStrings(Section, values))
        throwWriteError(iniFileName, ini);
}

void TqzPrjInfo::ReloadPosition()
{
    const IniFile ini(m_iniFileName);
    FSearchWork = ini.readString(Section, K::SearchWork, QByteArray());
    FImgFileName = ini.readString(Section, K::ImgFileName, QByteArray());
}
