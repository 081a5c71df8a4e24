#include "receiverview/desktop_preview_v2.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QTimer>

QString tvMirrorTitle;
QString tvMirrorIconPath;

namespace
{
constexpr int kEmbeddedMinimumWidth = 320;
constexpr int kEmbeddedMinimumHeight = 180;
constexpr int kNormalGeometryDelayMs = 100;

bool isUpright(int degrees)
{
    return degrees == 90 || degrees == 270;
}
} // namespace

desktop_preview_v2::desktop_preview_v2(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("desktop_preview_v2"));
    }
    setWindowTitle(tr("Ovela"));
    if (!tvMirrorTitle.isEmpty()) {
        setWindowTitle(tvMirrorTitle);
    }
    if (!tvMirrorIconPath.isEmpty()) {
        setWindowIcon(QIcon(tvMirrorIconPath));
    }
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    mLoadingLabel = new QLabel(this);
    mLoadingLabel->setObjectName(QStringLiteral("mLoadingLabel"));
    mLoadingLabel->setStyleSheet(QStringLiteral("background: #D8DBDE;"));
    mLoadingLabel->setAlignment(Qt::AlignCenter);
    mLoadingLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(mLoadingLabel);
    if (!parent) {
        showNormalWindow();
    }
}

desktop_preview_v2::~desktop_preview_v2()
{
    LOG_DEBUG() << "desktop_preview_v2::~desktop_preview_v2";
}

void desktop_preview_v2::startPreview(QString ip, QString, bool, bool)
{
    mPreviewFlag = true;
    if (!mEmbedded) {
        setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
    }
    mIp = ip;
    mFullScreen = false;
    if (mEmbedded) {
        show();
    } else {
        QWidget::showNormal();
        activateWindow();
        QTimer::singleShot(kNormalGeometryDelayMs, this, [this] { showNormalWindow(); });
    }
    LOG_DEBUG() << "desktop_preview_v2::startPreview"
                << " ip:" << ip;
}

void desktop_preview_v2::setTouchEnable(bool enable)
{
    mTouchEnabled = enable;
}

void desktop_preview_v2::setPreviewFlag(bool flag)
{
    mPreviewFlag = flag;
}

void desktop_preview_v2::setRotation(int degrees)
{
    mRotation = degrees;
    if (mEmbedded) {
        return;
    }
    Qt::WindowFlags flags = windowFlags() | Qt::WindowMinimizeButtonHint;
    if (isUpright(degrees)) {
        flags &= ~Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    if (flags != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
        if (wasVisible) {
            show();
        }
    }
}

void desktop_preview_v2::resetServerRotation(int) {}

void desktop_preview_v2::stopPreview()
{
    if (mFullScreen) {
        toggleFullscreen();
    }
    hide();
    LOG_DEBUG() << "desktop_preview_v2::stopPreview"
                << " over";
}

void desktop_preview_v2::setMainWindow(QWidget *mainWindow)
{
    mMainWindow = mainWindow;
    QWidget *holder = parentWidget();
    mEmbedded = mainWindow != nullptr && holder != nullptr && holder != mainWindow;
    mFullScreen = false;
    if (mEmbedded) {
        mContainer = holder;
        setMinimumSize(kEmbeddedMinimumWidth, kEmbeddedMinimumHeight);
    }
}

bool desktop_preview_v2::isPreviewing()
{
    return isVisible();
}

void desktop_preview_v2::checkDrawPermission() {}

void desktop_preview_v2::showNormal()
{
    if (mEmbedded) {
        show();
    } else {
        QWidget::showNormal();
    }
}

WId desktop_preview_v2::winId() const
{
    return QWidget::winId();
}

void desktop_preview_v2::toggleFullscreen()
{
    if (mEmbedded) {
        mEmbedded = false;
        setParent(nullptr);
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    }
    if (mFullScreen) {
        mFullScreen = false;
        if (mContainer) {
            setParent(mContainer);
            mEmbedded = true;
            setWindowFlags(Qt::Widget);
            show();
            resize(mContainer->size());
        } else {
            setWindowFlags(windowFlags() & ~Qt::FramelessWindowHint);
            QWidget::showNormal();
            QTimer::singleShot(kNormalGeometryDelayMs, this, [this] { showNormalWindow(); });
        }
        return;
    }
    mFullScreen = true;
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    move(0, 0);
    resize(screen.width(), screen.height() + 1);
    showFullScreen();
    raise();
}

void desktop_preview_v2::setStatusTitle(const QString &text)
{
    mStatusTitle = tr("Mirroring - %1").arg(text);
}

void desktop_preview_v2::setElapsedTime(int seconds)
{
    mElapsedTime = QStringLiteral("%1:%2")
                       .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool desktop_preview_v2::setCameraReady(const QString &, bool on)
{
    // There is no camera path: opening it fails, closing has nothing to do.
    mCameraReady = false;
    return !on;
}

void desktop_preview_v2::refreshFrameInfo()
{
    if (mLastFrameWidth > 0 && mLastFrameHeight > 0) {
        emit frameInfoChanged(mLastFrameWidth, mLastFrameHeight, mLastFramePortrait);
    }
}

void desktop_preview_v2::closeButtonEvent(bool)
{
    close();
}

void desktop_preview_v2::onMenuClicked(int hint)
{
    LOG_DEBUG() << "Menu clicked " << hint;
    if (hint == 64) {
        toggleFullscreen();
        emit restoreToMirrorPreview();
    } else if (hint == 128) {
        if (mFullScreen) {
            toggleFullscreen();
        }
        stopPreview();
        LOG_INFO() << "showConnectedPageAfterMirrorStop";
        emit stopAndBackToConnected();
    }
}

void desktop_preview_v2::onFrameOrientationChanged(bool isPortrait)
{
    if (mEmbedded) {
        emit frameInfoChanged(width(), height(), isPortrait);
    }
}

void desktop_preview_v2::onFrameInfoChanged(int frameWidth, int frameHeight, bool isPortrait)
{
    mLastFrameWidth = frameWidth;
    mLastFrameHeight = frameHeight;
    mLastFramePortrait = isPortrait;
    emit frameInfoChanged(frameWidth, frameHeight, isPortrait);
}

void desktop_preview_v2::closeEvent(QCloseEvent *event)
{
    if (mEmbedded) {
        stopPreview();
        event->accept();
        return;
    }
    emit previewCloseSignal();
    stopPreview();
    event->ignore();
}

void desktop_preview_v2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LOG_DEBUG() << "desktop_preview_v2::resizeEvent";
}

void desktop_preview_v2::showNormalWindow()
{
    if (mEmbedded) {
        return;
    }
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    int width = 960;
    int height = 540;
    if (screen.width() >= 1921) {
        width = int(screen.width() / 1.5);
        height = width * 9 / 16;
    }
    if (isUpright(mRotation)) {
        height = screen.height() - 100;
        width = height * 9 / 16;
    }
    setGeometry((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
}
