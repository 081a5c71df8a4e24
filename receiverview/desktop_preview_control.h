#pragma once

#include <QString>
#include <QWidget>

// What the main window steers a receiver view through, whichever view suits
// the receiver (still pictures or the TV-mirror video). GUI thread only.
// Views are deleted through their own type, never through this interface.
class desktop_preview_control
{
public:
    // Opens the view for the receiver at `ip` (this PC's own address is
    // `localIp`) and starts its workers.
    virtual void startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar) = 0;
    // Allows or forbids input and drawing on the receiver.
    virtual void setTouchEnable(bool enable) = 0;
    // Gates the automatic reconnect and the refusal message of the TV mirror.
    virtual void setPreviewFlag(bool flag) = 0;
    // The receiver's rotation in degrees; 90 and 270 take the maximise
    // button away.
    virtual void setRotation(int degrees) = 0;
    virtual void resetServerRotation(int degrees) = 0;
    // Stops the workers and hides the view.
    virtual void stopPreview() = 0;
    virtual void setMainWindow(QWidget *mainWindow) = 0;
    virtual bool isPreviewing() = 0;
    // Withdraws drawing when touch is not allowed.
    virtual void checkDrawPermission() = 0;
    // Brings the view back as a normal window.
    virtual void showNormal() = 0;
    // Puts the running view up over the whole screen, or back.
    virtual void toggleFullscreen() = 0;
    virtual WId winId() const = 0;

protected:
    ~desktop_preview_control() = default;
};
