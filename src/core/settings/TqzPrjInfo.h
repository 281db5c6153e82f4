#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/breaks/BreakDeferred.h"
#include "core/breaks/BreakOptions.h"
#include "core/breaks/BreakPause.h"
#include "core/settings/IniFile.h"

class IniFile;

// The program's settings object. Each process has one (see PrjInfo below); it reads the INI
// file once, when it is created, and every setter writes its one key straight through.
// Paths and names are kept as bytes (PathBytes.h): a file name that is not valid UTF-8 must
// survive the trip through the INI file unchanged.
//
// Whoever acts on a setting hears of a change through a signal, sent once its keys are in
// the file (a failed write throws and tells nobody): the break scheduler follows the periods
// and the break options, a running preview the image folder.
class TqzPrjInfo : public QObject
{
    Q_OBJECT
public:
    // Where this process keeps its settings.
    struct Location
    {
        QString appDir;             // directory of the executable, ending in "/"
        QString iniFileName;        // full path of Palvora.ini
        QByteArray defaultDirImage; // DirImage when the key is missing, ending in "/"
    };

    // Beside the executable when a Palvora.ini exists there (portable mode), otherwise
    // $XDG_CONFIG_HOME/palvora/Palvora.ini ($HOME/.config/... when XDG_CONFIG_HOME is unset or
    // relative; Windows: %APPDATA%\Palvora\Palvora.ini) with the user's Pictures folder as
    // default images. Throws PalvoraError when neither HOME nor XDG_CONFIG_HOME (Windows:
    // APPDATA) is an absolute path.
    static Location locate();
    // The user's configuration folder, as locate() finds it; throws like locate().
    static QString configHome();

    // Reads the file. One that cannot be read (not a regular file, too large, no permission)
    // leaves every field at its default, and one line on stderr says so.
    explicit TqzPrjInfo(const Location &location, QObject *parent = nullptr);

    const QString &appDir() const { return FAppDir; }
    QString IniFileName() const { return m_iniFileName; }

    static QString VersionText(); // "1.0 release 2"
    static QString TitleText();   // "Palvora 1.0 release 2"

    // Read afresh from the file at every call.
    bool ReadConfirmExit() const;

    const QByteArray &dirImage() const { return FDirImage; }
    const QByteArray &searchWork() const { return FSearchWork; }
    const QByteArray &imgFileName() const { return FImgFileName; }
    qint32 showDuration() const { return FShowDuration; }
    qint32 alarmBetween() const { return FAlarmBetween; }
    qint32 changePicture() const { return FChangePicture; }

    // Write-through setters: the field takes the new value first, then its key is written.
    // A failed write throws PalvoraError("Unable to write to <ini path>: <reason>") with the
    // field already changed. A text longer than IniFile::MaxValueLength bytes cannot be read
    // back whole and so is never written: it fails the same way.
    void SetDirImage(const QByteArray &value);
    void SetSearchWork(const QByteArray &value);
    void SetImgFileName(const QByteArray &value);
    void SetAlarmBetween(qint32 value);
    void SetShowDuration(qint32 value);
    void SetChangePicture(qint32 value);

    // The picture position (SearchWork, ImgFileName) in one locked, atomic write: the file
    // never names a folder from one step and a picture from another. Throws like the setters,
    // with both fields already changed.
    void SetPosition(const QByteArray &searchWork, const QByteArray &imgFileName);
    // The two halves of SetPosition, for a show that writes on a worker: the fields change
    // here, on the thread that owns this object, and WritePosition writes the pair to a
    // given file. WritePosition touches no object and is safe on any thread; it throws like
    // SetPosition. A position only means something in the tree it was walked in: the pair is
    // written only while the file's DirImage (`defaultDirImage` when the key is missing) is
    // still `dirImage`, so a write that was on its way while the settings window chose another
    // folder never lands on that folder's fresh start.
    void AssignPosition(const QByteArray &searchWork, const QByteArray &imgFileName);
    static void WritePosition(const QString &iniFileName, const QByteArray &dirImage,
                              const QByteArray &defaultDirImage, const QByteArray &searchWork,
                              const QByteArray &imgFileName);
    // DirImage when the file has no such key.
    const QByteArray &defaultDirImage() const { return m_defaultDirImage; }
    // A new image folder starts at its beginning: DirImage and the cleared position in one write.
    void SetImageFolder(const QByteArray &dirImage);
    // The three periods of the settings window's OK, in one write.
    void SetPeriods(qint32 alarmBetween, qint32 showDuration, qint32 changePicture);
    // The "Break options" keys. A DayStart that is not HH:MM reads as 06:00.
    const BreakOptions &breakOptions() const { return m_breakOptions; }
    qint32 preBreakNotice() const { return m_breakOptions.preBreakNotice; }
    qint32 postponeMinutes() const { return m_breakOptions.postponeMinutes; }
    qint32 maxPostpones() const { return m_breakOptions.maxPostpones; }
    qint32 naturalBreak() const { return m_breakOptions.naturalBreak; }
    qint32 awayAfter() const { return m_breakOptions.awayAfter; }
    qint32 holdLocked() const { return m_breakOptions.holdLocked; }
    qint32 holdFullscreen() const { return m_breakOptions.holdFullscreen; }
    qint32 holdDnd() const { return m_breakOptions.holdDnd; }
    qint32 holdMeeting() const { return m_breakOptions.holdMeeting; }
    qint32 holdLimit() const { return m_breakOptions.holdLimit; }
    QTime dayStart() const { return m_breakOptions.dayStart; }
    // PauseUntil as read: a text that is none of its three forms is no pause, and stays in the
    // file as the person wrote it until a pause or resume replaces it.
    const BreakPause &pauseUntil() const { return m_pauseUntil; }
    // BreakDeferred as read (invalid when missing or unreadable), and whether the key holds
    // any text at all, so that an unreadable one can be cleared without writing a file that
    // has none.
    const BreakDeferred &breakDeferred() const { return m_breakDeferred; }
    bool breakDeferredStored() const { return m_breakDeferredStored; }

    void SetPauseUntil(const BreakPause &value);
    // An invalid value clears the key.
    void SetBreakDeferred(const BreakDeferred &value);
    // The "Break options" window's OK: every key of BreakOptions in one write. An invalid
    // DayStart is stored as 06:00.
    void SetBreakOptions(const BreakOptions &options);

    // Reads the position afresh from the file: other processes move it on while this one
    // runs, and a show must start where the last one, in whatever process, stopped.
    void ReloadPosition();

Q_SIGNALS:
    // DirImage changed (SetDirImage, SetImageFolder).
    void imageFolderChanged(const QByteArray &dirImage);
    // AlarmBetween, ShowDuration or ChangePicture changed.
    void periodsChanged();
    // The "Break options" keys changed.
    void breakOptionsChanged();

private:
    void writeKey(const char *key, const QByteArray &value);
    void writeKeys(const IniFile::KeyValues &values);
    static void writeKeys(const QString &iniFileName, const IniFile::KeyValues &values);
    [[noreturn]] static void throwWriteError(const QString &iniFileName, const IniFile &ini);

    // The settings file's fields by their old names (F...); what came later is named as
    // anywhere else (m_...).
    QString FAppDir;
    QByteArray FDirImage;
    QByteArray FSearchWork;
    QByteArray FImgFileName;
    qint32 FShowDuration = 0;
    qint32 FAlarmBetween = 0;
    qint32 FChangePicture = 0;
    QString m_iniFileName;
    QByteArray m_defaultDirImage;
    BreakOptions m_breakOptions;
    BreakPause m_pauseUntil;
    BreakDeferred m_breakDeferred;
    bool m_breakDeferredStored = false;
    bool m_workingHoursStored = false; // the file has a WorkingHours line, maybe empty
};
