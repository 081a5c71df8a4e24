#include "receiverview/desktop_preview.h"

#include "core/loghub.h"
#include "core/screenmetrics.h"
#include "discovery/mylineedit.h"
#include "platform/tickclock.h"
#include "receiverview/desktop_eventhelper.h"
#include "receiverview/desktop_preview_toolbar.h"
#include "receiverview/imageloader.h"
#include "receiverview/previewdrawwidget.h"
#include "receiverview/viewresources.h"
#include "ui_desktop_preview.h"
#include "uikit/dialogpublic.h"

#include <QCloseEvent>
#include <QDebug>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace
{
constexpr int kButtonSize = 32;
constexpr int kHandleWidth = 45;
constexpr int kHandleHeight = 99;
constexpr int kToolbarWidth = 75;
constexpr int kToolbarHeight = 320;
constexpr int kSlideMs = 200;
constexpr int kNormalGeometryDelayMs = 100;
constexpr int kRotationRepeatMs = 1000;
constexpr uint32_t kHandleClickMs = 200;

const char kButtonNormalStyle[] =
    "QPushButton#btn_resize {border-image: url(:/res/menu_normal.png);}";
const char kButtonFullScreenStyle[] =
    "QPushButton#btn_resize {border-image: url(:/res/menu_fullscreen.png);}";

bool isUpright(int degrees)
{
    return degrees == 90 || degrees == 270;
}
} // namespace

desktop_preview::desktop_preview(QWidget *parent) : QWidget(parent), ui(new Ui::desktop_preview)
{
    initViewResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    ui->imageLabel->setTextFormat(Qt::PlainText);

    mDrawWidget = new PreviewDrawWidget(this);
    mDrawWidget->hideDrawing();

    mResizeButton = new QPushButton(this);
    mResizeButton->setObjectName(QStringLiteral("btn_resize"));
    mResizeButton->setFixedSize(kButtonSize, kButtonSize);
    mResizeButton->setStyleSheet(QString::fromLatin1(kButtonNormalStyle));
    mResizeButton->raise();
    mResizeButton->setFocusPolicy(Qt::NoFocus);
    connect(mResizeButton, &QPushButton::clicked, this, &desktop_preview::toggleFullscreen);

    mHandle = new QPushButton(this);
    mHandle->setObjectName(QStringLiteral("btn_toolbar_handle"));
    mHandle->resize(kHandleWidth, kHandleHeight);
    mHandle->setStyleSheet(QStringLiteral(
        "background-color:transparent;border-image: url(:/res/res/icon_arrow_left.png);"));
    mHandle->move(width() - mHandle->width(), height() / 2 - mHandle->height() / 2);
    mHandle->installEventFilter(this);
    mHandle->setFocusPolicy(Qt::NoFocus);

    mToolbar = new desktop_preview_toolbar(this);
    mToolbar->resize(kToolbarWidth, kToolbarHeight);
    mToolbar->hide();

    mSlideIn = new QPropertyAnimation(mToolbar, "pos", this);
    mSlideOut = new QPropertyAnimation(mToolbar, "pos", this);
    for (QPropertyAnimation *animation : {mSlideIn, mSlideOut}) {
        animation->setDuration(kSlideMs);
        animation->setEasingCurve(QEasingCurve::Linear);
    }
    computeToolbarPositions();

    connect(mHandle, &QPushButton::clicked, this, &desktop_preview::showToolBar);
    connect(mToolbar, &desktop_preview_toolbar::onMenuClicked, this,
            &desktop_preview::onMenuClicked);
    connect(mSlideOut, &QPropertyAnimation::finished, this, &desktop_preview::showRightMenu);

    mKeyCatcher = new MyLineEdit(ui->imageLabel);
    mKeyCatcher->resize(0, 0);
    connect(mKeyCatcher, &QLineEdit::textChanged, this, &desktop_preview::inputStringEvent);
    connect(mKeyCatcher, &MyLineEdit::keyPressSignal, this, &desktop_preview::keySendEvent);

    showNormalWindow();
}

desktop_preview::~desktop_preview()
{
    // Owners call stopPreview first; whatever is left stops here.
    delete mImageLoader;
    if (mDrawWidget) {
        mDrawWidget->resetDrawing();
    }
    delete mEventHelper;
    delete ui;
}

void desktop_preview::computeToolbarPositions()
{
    const int y = (height() - mToolbar->height()) / 2;
    mHiddenPos = QPoint(width(), y);
    mShownPos = QPoint(width() - mToolbar->width(), y);
    mSlideIn->setStartValue(mHiddenPos);
    mSlideIn->setEndValue(mShownPos);
    mSlideOut->setStartValue(mShownPos);
    mSlideOut->setEndValue(mHiddenPos);
}

void desktop_preview::startPreview(QString ip, QString localIp, bool isWindows, bool)
{
    if (!mImageLoader) {
        mImageLoader = new ImageLoader(ip);
        // Queued: the loader emits on its own thread. A failed picture
        // changes nothing, so imageLoadFailed goes nowhere.
        connect(mImageLoader, &ImageLoader::imageLoadSuccess, this, &desktop_preview::showPicture);
        mImageLoader->startThread();
    }
    if (!mEventHelper) {
        mEventHelper = new desktop_eventhelper(ip);
        mEventHelper->startThread();
        mDrawWidget->setCommandSender(mEventHelper);
    }
    QWidget::showNormal();
    activateWindow();
    QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview::showNormalWindow);
    // The window system's "show normally": restored, on top, active.
    QWidget::showNormal();
    raise();
    activateWindow();
    if (localIp == ip) {
        mKeyCatcher->hide();
    } else {
        mKeyCatcher->show();
        mKeyCatcher->setFocus();
    }
    mToolbar->setBackBtnVisiable(!isWindows);
    LOG_DEBUG() << "desktop_preview::startPreview";
}

void desktop_preview::setTouchEnable(bool enable)
{
    mTouchAllowed = enable;
}

void desktop_preview::setPreviewFlag(bool flag)
{
    mPreviewFlag = flag;
}

void desktop_preview::applyRotationFlags()
{
    Qt::WindowFlags flags = windowFlags() | Qt::WindowMinimizeButtonHint;
    if (isUpright(mRotation)) {
        flags &= ~Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::WindowMaximizeButtonHint;
    }
    if (flags != windowFlags()) {
        const bool wasVisible = isVisible();
        setWindowFlags(flags);
        if (wasVisible) {
            QWidget::show();
        }
    }
}

void desktop_preview::setRotation(int degrees)
{
    mRotation = degrees;
    applyRotationFlags();
}

void desktop_preview::resetServerRotation(int degrees)
{
    LOG_DEBUG() << "desktop_preview::resetServerRotation"
                << " rotation " << degrees;
    mRotation = degrees;
    applyRotationFlags();
    showNormalWindow();
    QTimer::singleShot(kRotationRepeatMs, this, &desktop_preview::showNormalWindow);
}

void desktop_preview::stopPreview()
{
    if (mImageLoader) {
        mImageLoader->stopThread();
        delete mImageLoader;
        mImageLoader = nullptr;
    }
    if (mEventHelper) {
        mDrawWidget->resetDrawing();
        mEventHelper->stopThread();
        delete mEventHelper;
        mEventHelper = nullptr;
    }
    mToolbar->setDrawBtnChecked(16);
    hide();
    ui->imageLabel->setText(tr("Loading..."));
    LOG_DEBUG() << "desktop_preview::stopPreview";
}

void desktop_preview::setMainWindow(QWidget *mainWindow)
{
    mMainWindow = mainWindow;
}

bool desktop_preview::isPreviewing()
{
    return mImageLoader != nullptr;
}

void desktop_preview::checkDrawPermission()
{
    if (mTouchAllowed || !mDrawWidget->isVisible()) {
        return;
    }
    showMessage(tr("Server has disabled this feature!"));
    mToolbar->setDrawBtnChecked(16);
    LOG_DEBUG() << "Menu clicked " << 16;
    mDrawWidget->hideDrawing();
    if (mEventHelper) {
        mEventHelper->sendDrawMode(0);
    }
}

void desktop_preview::showNormal()
{
    QWidget::showNormal();
}

WId desktop_preview::winId() const
{
    return QWidget::winId();
}

void desktop_preview::showPicture(const QByteArray &image)
{
    if (!mImageLoader) {
        return;
    }
    QImage picture = QImage::fromData(image);
    if (picture.isNull()) {
        return;
    }
    if (picture.width() > mWindowSize.width()) {
        picture = picture.scaled(mWindowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    ui->imageLabel->setPixmap(QPixmap::fromImage(picture));
}

void desktop_preview::toggleFullscreen()
{
    if (mFullScreen) {
        mFullScreen = false;
        QWidget::showNormal();
        QTimer::singleShot(kNormalGeometryDelayMs, this, &desktop_preview::showNormalWindow);
    } else {
        mFullScreen = true;
        showFullScreen();
    }
    mResizeButton->setStyleSheet(
        QString::fromLatin1(mFullScreen ? kButtonNormalStyle : kButtonFullScreenStyle));
    mResizeButton->raise();
}

void desktop_preview::showNormalWindow()
{
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const int screenWidth = screen.width();
    const int screenHeight = screen.height();
    int windowWidth = 960;
    int windowHeight = 540;
    if (screenWidth >= 1921) {
        windowWidth = int(screenWidth / 1.5);
        windowHeight = windowWidth * 9 / 16;
    }
    if (isUpright(mRotation)) {
        mResizeButton->hide();
        windowHeight = screenHeight - 100;
        windowWidth = windowHeight * 9 / 16;
    } else {
        mResizeButton->show();
        mResizeButton->raise();
    }
    mWindowSize = QSize(windowWidth, windowHeight);
    setGeometry((screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2, windowWidth,
                windowHeight);
}

void desktop_preview::closeButtonEvent(bool)
{
    close();
}

void desktop_preview::showToolBar()
{
    if (uint32_t(TickClock::now() - mPressTime) >= kHandleClickMs) {
        return; // the end of a drag, not a click
    }
    mSlideIn->start();
    mToolbar->show();
    mToolbar->raise();
    mHandle->hide();
}

void desktop_preview::hideToolBar()
{
    mSlideOut->start();
}

void desktop_preview::showRightMenu()
{
    mHandle->show();
}

void desktop_preview::hideRightMenu()
{
    mHandle->hide();
}

void desktop_preview::showMessage(const QString &text)
{
    if (!mMessageDialog) {
        mMessageDialog = std::make_unique<DialogPublic>();
    }
    if (mMessageDialog->isVisible()) {
        mMessageDialog->reject();
    }
    mMessageDialog->move(x() + (width() - mMessageDialog->width()) / 2,
                         y() + (height() - mMessageDialog->height()) / 2);
    mMessageDialog->showMessage(QStringLiteral("Ovela"), text);
}

void desktop_preview::refuse()
{
    LOG_DEBUG() << "touch is not able";
    showMessage(tr("Server has disabled this feature!"));
}

void desktop_preview::onMenuClicked(int hint)
{
    LOG_DEBUG() << "Menu clicked " << hint;
    switch (hint) {
    case 1:
    case 2:
        if (!mTouchAllowed) {
            refuse();
        } else if (mEventHelper) {
            mEventHelper->sendKeyEvent(hint == 1 ? 4 : 3);
        }
        break;
    case 4:
        hideToolBar();
        break;
    case 8:
        if (!mTouchAllowed) {
            refuse();
            mToolbar->setDrawBtnChecked(16);
        } else {
            mDrawWidget->show();
            mDrawWidget->raise();
            mToolbar->raise();
            if (mEventHelper) {
                mEventHelper->sendDrawMode(1);
            }
        }
        break;
    case 16:
        mDrawWidget->hideDrawing();
        if (mEventHelper) {
            mEventHelper->sendDrawMode(0);
        }
        break;
    case 32:
        if (!mTouchAllowed) {
            refuse();
        } else {
            mDrawWidget->clearDrawing();
        }
        break;
    default:
        break;
    }
}

void desktop_preview::inputStringEvent(QString string)
{
    // Typed text may be a password: its length only, never the text.
    qDebug() << "desktop_preview::inputStringEvent" << string.size() << "characters";
    if (!string.isEmpty() && mEventHelper) {
        mEventHelper->sendInputContentEvent(string);
    }
    if (!mKeyCatcher->text().isEmpty()) {
        mKeyCatcher->clear();
    }
}

void desktop_preview::keySendEvent(int code)
{
    if (mEventHelper) {
        mEventHelper->keySendEvent(code);
    }
}

bool desktop_preview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mHandle &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress) {
                mHandlePressY = mouse->globalPos().y();
                mHandleYAtPress = mHandle->y();
                mPressTime = TickClock::now();
            } else {
                const int top = std::max(0, height() - mHandle->height());
                const int y =
                    std::clamp(mouse->globalPos().y() + mHandleYAtPress - mHandlePressY, 0, top);
                mHandle->move(mHandle->x(), y);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void desktop_preview::mousePressEvent(QMouseEvent *event)
{
    if (mEventHelper) {
        mEventHelper->sendTouchDown(this, event);
    }
}

void desktop_preview::mouseMoveEvent(QMouseEvent *event)
{
    if (mEventHelper) {
        mEventHelper->sendTouchMove(this, event);
    }
}

void desktop_preview::mouseReleaseEvent(QMouseEvent *event)
{
    if (mEventHelper) {
        mEventHelper->sendTouchUp(this, event);
    }
}

void desktop_preview::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    mResizeButton->move(w - 42, 10);
    mResizeButton->style()->unpolish(mResizeButton);
    mResizeButton->style()->polish(mResizeButton);
    mDrawWidget->resize(w, h);
    LOG_DEBUG() << "Resize event..." << event->size();
    computeToolbarPositions();
    mToolbar->move(mShownPos);
    mToolbar->hide();
    mHandle->move(w - mHandle->width(), h / 2 - mHandle->height() / 2);
    mHandle->show();
    mKeyCatcher->move(0, h / 2);
    QWidget::resizeEvent(event);
}

void desktop_preview::closeEvent(QCloseEvent *event)
{
    emit previewCloseSignal();
    stopPreview();
    event->ignore();
}
