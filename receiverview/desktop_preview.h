#pragma once

#include "receiverview/desktop_preview_control.h"

#include <QString>
#include <QWidget>

class QLabel;

// The still-picture view of a receiver's screen, as far as the main window
// steers it today: it opens and closes as a window of its own and keeps what
// it is told; it loads no pictures and sends nothing yet. GUI thread only.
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

    QString receiverAddress() const { return mIp; }
    QWidget *mainWindow() const { return mMainWindow; }

signals:
    void previewCloseSignal();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *mMainWindow = nullptr;
    QLabel *mImageLabel = nullptr;
    QString mIp;
    bool mPreviewing = false;
    bool mTouchEnabled = true;
    bool mPreviewFlag = false;
    int mRotation = 0;
};
