#pragma once

#include "receiverview/desktop_preview_control.h"

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace Ui
{
class desktop_preview;
}
class DialogPublic;
class ImageLoader;
class MyLineEdit;
class PreviewDrawWidget;
class QPropertyAnimation;
class QPushButton;
class desktop_eventhelper;
class desktop_preview_toolbar;

// The still-picture view of a receiver's screen: a top-level window that
// stays on top and shows the pictures its ImageLoader fetches, sends the
// mouse, typed text and the side toolbar's commands through its
// desktop_eventhelper, and lays the drawing layer over the picture. The
// loader and the worker exist from startPreview to stopPreview. With touch
// not allowed, the toolbar's commands are refused with a message; the mouse
// still reaches the receiver. GUI thread only.
class desktop_preview : public QWidget, public desktop_preview_control
{
    Q_OBJECT
public:
    explicit desktop_preview(QWidget *parent = nullptr);
    ~desktop_preview() override;

    void startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar) override;
    void setTouchEnable(bool enable) override;
    void setPreviewFlag(bool flag) override;
    void setRotation(int degrees) override;
    void resetServerRotation(int degrees) override;
    void stopPreview() override;
    void setMainWindow(QWidget *mainWindow) override;
    bool isPreviewing() override;
    void checkDrawPermission() override;
    void showNormal() override;
    WId winId() const override;

    bool isTouchAllowed() const { return mTouchAllowed; }
    bool previewFlag() const { return mPreviewFlag; }
    int rotation() const { return mRotation; }
    QSize windowSize() const { return mWindowSize; }
    bool isFullScreenMode() const { return mFullScreen; }
    desktop_eventhelper *eventHelper() const { return mEventHelper; }
    ImageLoader *imageLoader() const { return mImageLoader; }
    desktop_preview_toolbar *toolbar() const { return mToolbar; }
    PreviewDrawWidget *drawLayer() const { return mDrawWidget; }
    MyLineEdit *keyCatcher() const { return mKeyCatcher; }
    QPushButton *fullScreenButton() const { return mResizeButton; }
    QPushButton *toolbarHandle() const { return mHandle; }
    DialogPublic *messageDialog() const { return mMessageDialog.get(); }

signals:
    void previewCloseSignal();

public slots:
    void toggleFullscreen();
    void showNormalWindow();
    void closeButtonEvent(bool checked);
    void showToolBar();
    void hideToolBar();
    void showRightMenu();
    void hideRightMenu();
    void onMenuClicked(int hint);
    void inputStringEvent(QString string);
    void keySendEvent(int code);
    // One picture from the loader (an image file's bytes): shown while a
    // loader exists; what does not decode changes nothing.
    void showPicture(const QByteArray &image);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void applyRotationFlags();
    void computeToolbarPositions();
    void refuse();
    void showMessage(const QString &text);

    Ui::desktop_preview *ui;
    QWidget *mMainWindow = nullptr;
    QPushButton *mResizeButton = nullptr;
    ImageLoader *mImageLoader = nullptr;         // owned, from startPreview to stopPreview
    desktop_eventhelper *mEventHelper = nullptr; // owned, likewise
    bool mFullScreen = false;
    QPushButton *mHandle = nullptr;
    desktop_preview_toolbar *mToolbar = nullptr;
    QPropertyAnimation *mSlideIn = nullptr;
    QPropertyAnimation *mSlideOut = nullptr;
    QPoint mHiddenPos;
    QPoint mShownPos;
    bool mTouchAllowed = true;
    bool mPreviewFlag = true;
    std::unique_ptr<DialogPublic> mMessageDialog; // made on first use, no parent
    PreviewDrawWidget *mDrawWidget = nullptr;
    MyLineEdit *mKeyCatcher = nullptr;
    int mRotation = 0;
    QSize mWindowSize;
    int mHandlePressY = 0;
    int mHandleYAtPress = 0;
    std::uint32_t mPressTime = 0;
};
