#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class VideoPreviewImpl;

// The video view that shows the receiver's screen inside the TV-mirror
// viewer, with the switches of the receiver's two return paths (screen and
// camera). Registers its render path with the return-stream hub, which it
// creates on first use. GUI thread; the render path's reports arrive here
// queued and are relayed as this view's signals.
class VideoPreview : public QWidget
{
    Q_OBJECT
public:
    explicit VideoPreview(QWidget *parent = nullptr);
    ~VideoPreview() override;

    // Each switch-on lets that receiver connect to the built-in receiver for
    // this view until the path's switch-off or the view's end; a switch-off
    // ends this view's allowance only.
    void setTvMirrorReady(QString receiverAddress, bool on);
    // True unless the virtual camera could not be opened.
    bool setCameraReady(QString receiverAddress, bool on);
    bool isCameraReady();
    VideoPreviewImpl *renderPath() const { return m_renderPath.get(); }

signals:
    void VideoLoadingStatus(int status);
    void DizuRequestAgain();
    void FrameInfoChanged(int width, int height, bool portrait);
    void OrientationChanged(bool portrait);

public slots:
    void SLOT_VideoLoadingStatus(int status);
    void SLOT_RequestDizu();
    void SLOT_FrameInfoChanged(int width, int height, bool portrait);
    void SLOT_OrientationChanged(bool portrait);

private:
    // Destroyed before the output widget (a child): it leaves the hub first.
    std::unique_ptr<VideoPreviewImpl> m_renderPath;
};
