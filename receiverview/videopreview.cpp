/*
 * Joins one preview widget to its own render path and to the hub and camera manager it reaches
 * through instance(). Switching mirror or camera on or off sets this view's peer first, then the
 * hub, then the view's path. Signals from the render path and the hub are passed on as the
 * widget's own, so users connect only to this class.
 */
#include "receiverview/videopreview.h"

#include "receiverview/cameramanager.h"
#include "receiverview/videooutput.h"
#include "receiverview/videopreviewimpl.h"
#include "receiverview/videopreviewserver.h"

#include <QVBoxLayout>

VideoPreview::VideoPreview(QWidget *parent)
    : QWidget(parent), m_renderPath(std::make_unique<VideoPreviewImpl>(this))
{
    VideoPreviewServer *hub = VideoPreviewServer::instance();
    hub->registerView(m_renderPath.get());
    connect(hub, &VideoPreviewServer::signal_request_dizu, this, &VideoPreview::SLOT_RequestDizu);

    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_renderPath->output());
    setLayout(layout);

    connect(m_renderPath.get(), &VideoPreviewImpl::VideoLoadingStatus, this,
            &VideoPreview::SLOT_VideoLoadingStatus);
    connect(m_renderPath.get(), &VideoPreviewImpl::frameInfoChanged, this,
            &VideoPreview::SLOT_FrameInfoChanged);
    connect(m_renderPath.get(), &VideoPreviewImpl::frameOrientationChanged, this,
            &VideoPreview::SLOT_OrientationChanged);
}

// Defined where VideoPreviewImpl is a complete type, which unique_ptr needs to delete it.
VideoPreview::~VideoPreview() = default;

// Switching off clears this view's peer with an empty string, while the hub still gets the address
// along with the flag.
void VideoPreview::setTvMirrorReady(QString receiverAddress, bool on)
{
    // This view's own allowance: another view's switch-off leaves it alone.
    m_renderPath->setMirrorPeer(on ? receiverAddress : QString());
    VideoPreviewServer::instance()->setTvMirrorReady(receiverAddress, on);
    m_renderPath->setTvMirror(on);
}

// Switching on reports whether the camera manager's open() gave zero or more; switching off always
// returns true. The camera is opened last, after the peer, host and path are set, and a negative
// result leaves those settings as they are.
bool VideoPreview::setCameraReady(QString receiverAddress, bool on)
{
    VideoPreviewServer *hub = VideoPreviewServer::instance();
    m_renderPath->setCameraPeer(on ? receiverAddress : QString());
    // The host is set only when switching on, and before the hub is told that the camera is ready;
    // switching off leaves it untouched.
    if (on) {
        hub->setHost(receiverAddress);
    }
    hub->setCameraReady(on);
    m_renderPath->setCameraPathOn(on);
    if (on) {
        return CameraManager::instance().open() >= 0;
    }
    CameraManager::instance().close();
    return true;
}

bool VideoPreview::isCameraReady()
{
    return m_renderPath->isCameraPathOn();
}

void VideoPreview::SLOT_VideoLoadingStatus(int status)
{
    emit VideoLoadingStatus(status);
}

void VideoPreview::SLOT_RequestDizu()
{
    emit DizuRequestAgain();
}

void VideoPreview::SLOT_FrameInfoChanged(int width, int height, bool portrait)
{
    emit FrameInfoChanged(width, height, portrait);
}

void VideoPreview::SLOT_OrientationChanged(bool portrait)
{
    emit OrientationChanged(portrait);
}
