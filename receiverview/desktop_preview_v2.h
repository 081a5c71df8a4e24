#pragma once

#include "receiverview/desktop_preview_control.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// Process-wide, empty at start: a viewer made while one is not empty takes it
// as its window title, or the icon file it names as its window icon.
extern QString tvMirrorTitle;
extern QString tvMirrorIconPath;

// The TV-mirror viewer as far as the main window needs it today: its window
// modes (embedded in the main window's mirror page, a window of its own, full
// screen), the menu codes that leave full screen (64) and stop (128), the
// frame reports that fit it into its page and the status texts. It shows no
// video and sends nothing to the receiver yet, and the receiver's camera
// cannot be opened (setCameraReady(ip, true) fails). GUI thread only.
class desktop_preview_v2 : public QWidget, public desktop_preview_control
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
    bool isTouchEnabled() const { return mTouchEnabled; }
    bool previewFlag() const { return mPreviewFlag; }
    int rotation() const { return mRotation; }

    void toggleFullscreen();
    // "Mirroring - %1" with the text.
    void setStatusTitle(const QString &text);
    QString statusTitle() const { return mStatusTitle; }
    // Minutes and seconds, two digits each at least.
    void setElapsedTime(int seconds);
    QString elapsedTime() const { return mElapsedTime; }
    // The camera path: never ready here.
    bool isCameraReady() const { return mCameraReady; }
    bool setCameraReady(const QString &ip, bool on);
    // Reports the last frame size again, when one is known.
    void refreshFrameInfo();

signals:
    void previewStopByServerSignal();
    void previewDizuRequestAgainSignal();
    void previewCloseSignal();
    void frameInfoChanged(int frameWidth, int frameHeight, bool isPortrait);
    void restoreToMirrorPreview();
    void stopAndBackToConnected();

public slots:
    void closeButtonEvent(bool checked);
    void onMenuClicked(int hint);
    void onFrameOrientationChanged(bool isPortrait);
    void onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNormalWindow();

    QWidget *mMainWindow = nullptr;
    QPointer<QWidget> mContainer;
    QLabel *mLoadingLabel = nullptr;
    QString mIp;
    QString mStatusTitle;
    QString mElapsedTime;
    bool mEmbedded = false;
    bool mFullScreen = false;
    bool mTouchEnabled = true;
    bool mPreviewFlag = true;
    bool mCameraReady = false;
    int mRotation = 0;
    int mLastFrameWidth = 0;
    int mLastFrameHeight = 0;
    bool mLastFramePortrait = false;
};
