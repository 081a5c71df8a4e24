#include "receiverview/desktop_preview.h"

#include "core/loghub.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

desktop_preview::desktop_preview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop_preview"));
    resize(400, 300);
    setMinimumSize(300, 300);
    setWindowTitle(tr("Lumetra"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    mImageLabel = new QLabel(tr("Loading..."), this);
    mImageLabel->setObjectName(QStringLiteral("imageLabel"));
    mImageLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(mImageLabel);
}

desktop_preview::~desktop_preview() = default;

void desktop_preview::startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar)
{
    Q_UNUSED(localIp)
    Q_UNUSED(isWindows)
    Q_UNUSED(noToolbar)
    LOG_DEBUG() << "desktop_preview::startPreview";
    mIp = ip;
    mPreviewing = true;
    QWidget::showNormal();
}

void desktop_preview::setTouchEnable(bool enable)
{
    mTouchEnabled = enable;
}

void desktop_preview::setPreviewFlag(bool flag)
{
    mPreviewFlag = flag;
}

void desktop_preview::setRotation(int degrees)
{
    mRotation = degrees;
}

void desktop_preview::resetServerRotation(int degrees)
{
    LOG_DEBUG() << "desktop_preview::resetServerRotation"
                << " rotation " << degrees;
    mRotation = degrees;
}

void desktop_preview::stopPreview()
{
    LOG_DEBUG() << "desktop_preview::stopPreview";
    mPreviewing = false;
    hide();
}

void desktop_preview::setMainWindow(QWidget *mainWindow)
{
    mMainWindow = mainWindow;
}

bool desktop_preview::isPreviewing()
{
    return mPreviewing;
}

void desktop_preview::checkDrawPermission() {}

void desktop_preview::showNormal()
{
    QWidget::showNormal();
}

WId desktop_preview::winId() const
{
    return QWidget::winId();
}

void desktop_preview::closeEvent(QCloseEvent *event)
{
    stopPreview();
    emit previewCloseSignal();
    event->accept();
}
