#pragma once

#include "FolderListing.h"
#include "PictureWalker.h"

#include <QWidget>

class PictureView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TqzPrjInfo;

// The full-screen break window: covers the primary screen, stays on top without taking the
// focus, shows one picture at a time, fills its gauge once a second for the show's length and
// changes the picture every so many seconds. The show ends when the gauge is full or the
// Close button is pressed; showFinished() then tells whoever runs the window (RunShow).
class TfrmImgViewer : public QWidget
{
    Q_OBJECT
public:
    // Manual: the one-second timer is not started and whoever drives the window calls
    // OnTimerCenter() itself (tests do; the show never does).
    enum class Ticks { Timer, Manual };

    explicit TfrmImgViewer(TqzPrjInfo &info, FolderLister lister = listFolder,
                           Ticks ticks = Ticks::Timer, QWidget *parent = nullptr);
    ~TfrmImgViewer() override;

    // True once the show has ended: possibly already when the constructor returns, if the
    // gauge filled (or Close was pressed) during the first walk.
    bool isFinished() const { return m_finished; }
    bool walkInProgress() const { return m_walking; }
    bool showsNotice() const;
    QSize displayArea() const { return QSize(FScreenWidth, FScreenHeight); }

public Q_SLOTS:
    void OnTimerCenter();
    void btnCloseClick();
    // One picture change: the walker picks the next picture, or the notice when the whole
    // tree holds none. Ignored while a walk is running.
    void ShowNextPicture();

Q_SIGNALS:
    void showFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void DetectScreenArea();
    void ShowQueuedPicture();
    void ShowNoImageNotice();

    FolderListing listKeepingWindowLive(const QByteArray &folderPath);
    void reportError(const QString &message);
    void requestEnd();
    void endShow();

    TqzPrjInfo &m_info;
    FolderLister m_lister;   // the blocking lister, run on a worker thread
    PictureWalker m_walker;

    PictureView *imgPhoto = nullptr;
    QLabel *labImgName = nullptr;
    QProgressBar *barGauge = nullptr;
    QPushButton *btnClose = nullptr;
    QTimer *tmrCenter = nullptr;

    qint32 FChangeCountdown = 0;
    qint32 FScreenWidth = 0;
    qint32 FScreenHeight = 0;

    bool m_walking = false;
    bool m_endRequested = false;
    bool m_finished = false;
};
