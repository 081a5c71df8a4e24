#pragma once

#include "receiverview/desktop_preview_control.h"
#include "receiverview/receiverviewwidget.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace Ui
{
class desktop_preview_v2;
}
class QLabel;
class QTimer;
class VideoPreview;
class desktop_preview_controlbar;
class desktop_preview_statusbar;

// Process-wide, empty at start: a viewer made while one is not empty takes it
// as its window title, or the icon file it names as its window icon.
extern QString tvMirrorTitle;
extern QString tvMirrorIconPath;

// The TV-mirror viewer: the receiver's screen as live video (its VideoPreview,
// fed by the return-stream hub), with the user's mouse, keys and menu codes
// sent to the receiver through the command worker. Three window modes:
// embedded in the main window's mirror page, a window of its own, and full
// screen with the control and status bars. A picture that does not come in
// time is retried twice with a fresh worker (while the preview flag is set);
// the third time the view stops and says so. Mouse input and drawing reach
// the receiver only while touch is allowed. GUI thread only.
class desktop_preview_v2 : public ReceiverViewWidget, public desktop_preview_control
{
    Q_OBJECT
public:
    explicit desktop_preview_v2(QWidget *parent = nullptr);
    ~desktop_preview_v2() override;

    void startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar) override;
    void setTouchEnable(bool enable) override;
    void setPreviewFlag(bool flag) override;
    void setRotation(int degrees) override;
    void resetServerRotation(int degrees) override;
    void stopPreview() override;
    // Embedded while the main window is known and the view's parent is some
    // other widget (its container); that parent is remembered so that full
    // screen can hand the view back to it.
    void setMainWindow(QWidget *mainWindow) override;
    bool isPreviewing() override;
    void checkDrawPermission() override;
    void showNormal() override;
    WId winId() const override;

    bool isEmbedded() const { return mEmbedded; }
    bool isFullScreenMode() const { return mFullScreen; }
    QWidget *container() const { return mContainer; }
    QString receiverAddress() const { return mIp; }
    bool isTouchEnabled() const { return mControls->touchAllowed(); }
    int rotation() const { return mRotation; }
    int reconnectCount() const { return mReconnectCount; }

    VideoPreview *videoPreview() const;
    QLabel *loadingLabel() const;
    desktop_preview_controlbar *controlBar() const { return mControlBar; }
    desktop_preview_statusbar *statusBar() const { return mStatusBar; }
    QTimer *barHideTimer() const { return mBarHideTimer; }

    // The pause between tearing the worker down and making the next one at
    // a reconnect (a single-shot timer; the GUI thread runs on meanwhile);
    // 1000 ms unless a test shortens it.
    void setReconnectPauseMs(int ms) { mReconnectPauseMs = ms; }
    QTimer *reconnectTimer() const { return mReconnectTimer; }

    void toggleFullscreen() override;
    // "Mirroring - %1" with the text, in the status bar.
    void setStatusTitle(const QString &text);
    QString statusTitle() const;
    // Minutes and seconds, two digits each at least, in the status bar.
    void setElapsedTime(int seconds);
    QString elapsedTime() const;
    // The video view's camera path.
    bool isCameraReady();
    bool setCameraReady(const QString &ip, bool on);
    // Reports the last frame size again, when one is known.
    void refreshFrameInfo();

signals:
    void previewStopByServerSignal();
    // After the third loading time-out of a start: the view has stopped (the
    // stop command is sent) because no picture came.
    void previewStopByTimeoutSignal();
    void previewDizuRequestAgainSignal();
    void previewCloseSignal();
    void frameInfoChanged(int frameWidth, int frameHeight, bool isPortrait);
    void restoreToMirrorPreview();
    void stopAndBackToConnected();

public slots:
    void closeButtonEvent(bool checked);
    void showNormalWindow();
    void onMenuClicked(int hint);
    void SLOT_VideoLoadingStatus(int status);
    void SLOT_DizuRequestAgain();
    void onFrameOrientationChanged(bool isPortrait);
    void onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The control and status bars for `ms`, outside the embedded view; an
    // earlier, longer showing is kept.
    void showBarsFor(int ms);
    void reconnect();
    void startAgainAfterPause();
    void refreshFullScreenButton();
    void setWindowFlagsKeepingVisibility(Qt::WindowFlags flags);
    void showWindowNormally();
    void setFreeGeometry(const QRect &geometry);
    double barScale() const;

    Ui::desktop_preview_v2 *ui;
    desktop_preview_controlbar *mControlBar = nullptr;
    desktop_preview_statusbar *mStatusBar = nullptr;
    QTimer *mBarHideTimer = nullptr;
    QTimer *mReconnectTimer = nullptr;
    QWidget *mMainWindow = nullptr;
    QPointer<QWidget> mContainer;
    QString mIp;
    bool mEmbedded = false;
    bool mFullScreen = false;
    int mRotation = 0;
    int mReconnectCount = 0;
    int mReconnectPauseMs = 1000;
    int mLastFrameWidth = 0;
    int mLastFrameHeight = 0;
    bool mLastFramePortrait = false;
};
