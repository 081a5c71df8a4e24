#pragma once

#include "receiverview/desktop_preview_control.h"

#include "receiverview/receiverviewwidget.h"
#include "receiverview/stillpicturedecoder.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Ui
{
class desktop_preview;
}
class ImageLoader;
class StillPictureDecodeQueue;

// The still-picture view of a receiver's screen: a top-level window that
// stays on top and shows the pictures its ImageLoader fetches, sends the
// mouse, typed text and the side toolbar's commands through its
// desktop_eventhelper, and lays the drawing layer over the picture. The
// loader and the worker exist from startPreview to stopPreview. With touch
// not allowed, the toolbar's commands are refused with a message; the mouse
// still reaches the receiver. GUI thread only.
class desktop_preview : public ReceiverViewWidget, public desktop_preview_control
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
    // The owner's say in where the free window goes: areas of the screen
    // (global coordinates) that leave its own controls uncovered, asked at
    // every normal geometry. The window keeps its normal place when that
    // lies inside one, else it moves (and, when it must, shrinks) into one;
    // with no areas, or none it fits at its minimum size, the normal place
    // stands. Unset, the normal place always stands.
    using PlacementAreas = std::function<QVector<QRect>()>;
    void setPlacementAreas(PlacementAreas areas);
    bool isPreviewing() override;
    void checkDrawPermission() override;
    void showNormal() override;
    WId winId() const override;

    bool isTouchAllowed() const { return mControls->touchAllowed(); }
    int rotation() const { return mRotation; }
    QSize windowSize() const { return mWindowSize; }
    bool isFullScreenMode() const { return mFullScreen; }
    ImageLoader *imageLoader() const { return mImageLoader; }
    StillPictureDecodeQueue *decodeQueue() const { return mDecodeQueue; }

signals:
    void previewCloseSignal();

public slots:
    void toggleFullscreen() override;
    void showNormalWindow();
    void closeButtonEvent(bool checked);
    void onMenuClicked(int hint);
    // One picture from the loader (an image file's bytes): while a loader
    // exists it is decoded off this thread and then shown, unless the view
    // stopped meanwhile; what does not decode changes nothing.
    void showPicture(const QByteArray &image);

private slots:
    void showDecodedPicture(const StillPictureDecoder::Result &decoded);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void logRefusal(const StillPictureDecoder::Result &decoded);

    Ui::desktop_preview *ui;
    QWidget *mMainWindow = nullptr;
    ImageLoader *mImageLoader = nullptr; // owned, from startPreview to stopPreview
    bool mFullScreen = false;
    int mRotation = 0;
    QSize mWindowSize;
    StillPictureDecodeQueue *mDecodeQueue = nullptr; // a child
    QString mRefusal;                                // why the last picture refused was refused
    PlacementAreas mPlacementAreas;
};
