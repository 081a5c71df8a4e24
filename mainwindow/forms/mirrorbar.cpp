#include "mainwindow/forms/mirrorbar.h"

#include "core/screenmetrics.h"
#include "platform/stacktopkeeper.h"
#include "platform/windowfront.h"
#include "ui_mirrorbar.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/cardwindowclip.h"
#include "uikit/focusmark.h"
#include "uikit/tabchain.h"

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyle>

#include <utility>

namespace
{
constexpr int kDesignWidth = 556;
constexpr int kDesignHeight = 40;
constexpr int kFoldedWidth = 136;
constexpr int kTextPixels = 11;
// The corner radii at the design size; scaled with the bar, since a radius
// of more than half an item's height leaves Qt drawing it square.
constexpr int kBarRadius = 20;
constexpr int kItemRadius = 13;
const char kHighlightColour[] = "rgba(9, 0, 49, 204)";
// The see-through body, and what it shows as where nothing composites: the
// same colour over black, opaque.
const char kBodyColour[] = "rgba(87, 83, 111, 140)";
const char kOpaqueBodyColour[] = "rgb(48, 46, 61)";
constexpr QRgb kOpaqueBody = 0xFF302E3D; // kOpaqueBodyColour
const char kStopColour[] = "#A50C2E";

int scaledRadius(int designRadius, float scale)
{
    return qMax(1, int(designRadius * scale));
}

// A lit item: its colour behind it, rounded ends.
QString itemStyle(const char *name, const char *colour, float scale)
{
    return QStringLiteral("QWidget#%1 {background-color: %2;border-radius: %3px;padding: 6px "
                          "10px;color: white;}")
        .arg(QLatin1String(name), QLatin1String(colour))
        .arg(scaledRadius(kItemRadius, scale));
}

QString iconStyle(const char *label, const char *image)
{
    return QStringLiteral("QLabel#%1 {border-image:url(:/Norvane/res/Norvane/Bar/%2);}")
        .arg(QLatin1String(label), QLatin1String(image));
}
} // namespace

MirrorBar::MirrorBar(QWidget *parent)
    : QWidget(parent), ui(new Ui::MirrorBar), m_stackKeeper(new StackTopKeeper(this))
{
    qRegisterMetaType<MirrorBarStatus>("MirrorBarStatus");
    // A portrait screen is scaled by its width against the portrait design.
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    const float base = screen.width() < screen.height() ? 1080.0f : 1920.0f;
    m_scale = float(screen.width()) / base;

    ui->setupUi(this);
    // At most half the bar's height: Qt draws a rule whose radii overlap square.
    m_barRadius = qMin(scaledRadius(kBarRadius, m_scale),
                       (scaledSize(kDesignWidth, kDesignHeight).height() - 1) / 2);
    ui->widget_main_2->setStyleSheet(itemStyle("widget_main_2", kStopColour, m_scale));
    ui->widget_main_3->setStyleSheet(itemStyle("widget_main_3", kHighlightColour, m_scale));
    // A window of its own, not a tool window: Qt marks a parentless tool
    // window transient for the application's group leader, and a manager
    // that minimises a group (kwin) would take the bar along with the main
    // window at the cast's start. No manager stacks it either: a manager
    // lifts a focused full-screen window over its above layer (metacity,
    // openbox, i3), and the slides a person casts full screen would cover
    // the bar for the whole cast. Unmanaged, it is kept above every managed
    // window while it is shown (StackTopKeeper), is never tiled, and the
    // manager never hands it the keyboard: a presenter's keys stay with
    // what is cast, and the client gives the bar the keyboard itself where
    // the person is to stay in the client.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The bar's rounded ends (widget_main's border-radius, the whole window).
    CardWindowClip::install(this, 0, m_barRadius);
    setFixedSize(scaledSize(kDesignWidth, kDesignHeight));
    placeOnCastScreen();
    // The cast screen is the primary one, which may change under a cast.
    connect(ScreenChanges::instance(), &ScreenChanges::changed, this, [this] {
        if (isVisible()) {
            placeOnCastScreen();
        }
    });
    applyBodyLook();
    ui->pushButton_fold->setCheckable(true);
    // The form is built without connection by name (its other slots have no
    // sender there): the fold button is its one connection. It follows the
    // button's checked state, not its clicks: a screen reader toggles a
    // checkable button without clicking it, and the bar must fold then too.
    connect(ui->pushButton_fold, &QPushButton::toggled, this,
            [this] { on_pushButton_fold_clicked(); });

    const QSize iconSize = scaledSize(14, 14);
    for (QLabel *icon : {ui->label_icon_13, ui->label_icon_14, ui->label_icon_15, ui->label_icon_16,
                         ui->label_icon_18}) {
        icon->setFixedSize(iconSize);
    }
    ui->label_icon_17->setFixedSize(scaledSize(6, 6));
    ui->pushButton->setFixedSize(scaledSize(20, 28));
    ui->pushButton_fold->setFixedSize(scaledSize(26, 26));

    for (QLabel *text : {ui->label_text_13, ui->label_text_14, ui->label_text_15, ui->label_text_16,
                         ui->label_text_17, ui->label_text_18}) {
        QFont font = text->font();
        font.setPixelSize(int(kTextPixels * m_scale));
        font.setWeight(QFont::Normal);
        text->setFont(font);
    }

    for (QWidget *watched : {ui->widget_main_2, ui->widget_main_3, ui->widget_main_4,
                             ui->widget_main_5, ui->widget_main_6, ui->widget_main_7}) {
        watched->installEventFilter(this);
    }
    ui->pushButton->installEventFilter(this);
    // The five action items are pressed like buttons by assistive
    // technology and by the keyboard too; the time item is no button.
    for (QWidget *item : {ui->widget_main_2, ui->widget_main_3, ui->widget_main_4,
                          ui->widget_main_5, ui->widget_main_7}) {
        AccessiblePressItem::markForKeyboard(item);
    }
    for (QPushButton *button : {ui->pushButton, ui->pushButton_fold}) {
        FocusMark::install(button);
        button->setAutoDefault(true); // Return presses it as Space does
    }
    // Tab runs left to right, as the bar reads.
    TabChain::order({ui->pushButton, ui->pushButton_fold, ui->widget_main_7, ui->widget_main_5,
                     ui->widget_main_4, ui->widget_main_3, ui->widget_main_2});
    nameItems();
}

MirrorBar::~MirrorBar()
{
    delete ui;
}

void MirrorBar::nameItems()
{
    // Each item is found by assistive technology under the caption it
    // shows; the time item under the time.
    const std::pair<QWidget *, QLabel *> items[] = {
        {ui->widget_main_2, ui->label_text_13}, {ui->widget_main_3, ui->label_text_14},
        {ui->widget_main_4, ui->label_text_15}, {ui->widget_main_5, ui->label_text_16},
        {ui->widget_main_6, ui->label_text_17}, {ui->widget_main_7, ui->label_text_18},
    };
    for (const auto &item : items) {
        item.first->setAccessibleName(item.second->text());
    }
    // The two picture buttons show no caption.
    ui->pushButton->setAccessibleName(tr("Move"));
    ui->pushButton_fold->setAccessibleName(tr("Fold"));
}

QSize MirrorBar::scaledSize(int designWidth, int designHeight) const
{
    return QSize(int(designWidth * m_scale), int(designHeight * m_scale));
}

void MirrorBar::applyBodyLook()
{
    // Without a compositor X shows the body's translucent colour, and the
    // soft edge of its rounded ends, over black: within the window's
    // rounded shape (an X shape, CardWindowClip) everything is painted
    // opaque instead, so the ends show the body's colour, never black.
    m_opaqueBody = CardWindowClip::isNeeded();
    ui->widget_main->setStyleSheet(
        QStringLiteral("QWidget#widget_main {background-color: %1;border: 1px "
                       "solid rgba(255, 255, 255, 166);border-radius: %2px;}")
            .arg(QLatin1String(m_opaqueBody ? kOpaqueBodyColour : kBodyColour))
            .arg(m_barRadius));
    // Polished again: until then Qt kept painting the form's own radius.
    ui->widget_main->style()->unpolish(ui->widget_main);
    ui->widget_main->style()->polish(ui->widget_main);
    update();
}

void MirrorBar::paintEvent(QPaintEvent *event)
{
    if (m_opaqueBody) {
        // Only where the window's shape lets the screen show it: outside,
        // the bar's own picture stays clear.
        QPainter painter(this);
        if (!mask().isEmpty()) {
            painter.setClipRegion(mask());
        }
        painter.fillRect(rect(), QColor::fromRgb(kOpaqueBody));
    }
    QWidget::paintEvent(event);
}

void MirrorBar::showBar()
{
    // The bar never takes the focus from what is being cast.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A compositor may have come or gone since the last cast.
    applyBodyLook();
    if (!isVisible()) {
        placeOnCastScreen();
        // It takes no keyboard from anyone and offers none to be handed:
        // the keyboard would go nowhere.
        useNoInputModel(winId());
    }
    // Kept before the map, so that the map itself is seen.
    m_stackKeeper->keep(winId());
    show();
}

void MirrorBar::placeOnCastScreen()
{
    const QRect screen = ScreenMetrics::primaryScreenGeometry();
    if (screen.isEmpty()) {
        return;
    }
    // Where the person dragged it along the edge of that same screen, else
    // in the middle of its top edge.
    if (screen != m_placedOn) {
        m_placedOn = screen;
        m_leftOffset = (screen.width() - width()) / 2;
    }
    move(screen.left() + m_leftOffset, screen.top());
}

void MirrorBar::hideBar()
{
    m_stackKeeper->release();
    hide();
}

void MirrorBar::setPausedState(bool paused)
{
    m_pausedLook = paused;
    if (paused) {
        ui->label_icon_14->setStyleSheet(iconStyle("label_icon_14", "Vector.png"));
        ui->label_text_14->setText(tr("Paused"));
        ui->widget_main_3->setStyleSheet(itemStyle("widget_main_3", kHighlightColour, m_scale));
    } else {
        ui->label_icon_14->setStyleSheet(iconStyle("label_icon_14", "Pause.png"));
        ui->label_text_14->setText(tr("Pause"));
        ui->widget_main_3->setStyleSheet(QString());
    }
    nameItems();
}

void MirrorBar::setAudioState(bool on)
{
    m_audioLook = on;
    AccessiblePressItem::setChecked(ui->widget_main_7, on);
    if (on) {
        ui->label_icon_18->setStyleSheet(iconStyle("label_icon_18", "Volume-Up-Fill.png"));
        ui->widget_main_7->setStyleSheet(itemStyle("widget_main_7", kHighlightColour, m_scale));
    } else {
        ui->label_icon_18->setStyleSheet(iconStyle("label_icon_18", "Volume-Off-Fill.png"));
        ui->widget_main_7->setStyleSheet(QString());
    }
}

void MirrorBar::setFullScreenState(bool on)
{
    m_fullScreenLook = on;
    if (on) {
        ui->label_icon_16->setStyleSheet(QStringLiteral(
            "QLabel#label_icon_16{ "
            "border-image:url(:/Norvane/res/Norvane/Bar/Fullscreen-Exit-Fill.png); }"));
        ui->label_text_16->setText(tr("Exit Full Screen"));
    } else {
        ui->label_icon_16->setStyleSheet(QStringLiteral(
            "QLabel#label_icon_16{ border-image:url(:/Norvane/res/Norvane/Bar/Crop-Free "
            "Outlined.png); }"));
        ui->label_text_16->setText(tr("Full Screen"));
    }
    nameItems();
}

void MirrorBar::setElapsedTime(const QString &text)
{
    ui->label_text_17->setText(text);
    // Only the time item changes with the clock: renaming all the items
    // each second would tell a screen reader of eight changes.
    if (ui->widget_main_6->accessibleName() != text) {
        ui->widget_main_6->setAccessibleName(text);
    }
}

void MirrorBar::on_pushButton_fold_clicked()
{
    const bool folded = ui->pushButton_fold->isChecked();
    for (QWidget *item : {ui->widget_main_7, ui->widget_main_5, ui->widget_main_4,
                          ui->widget_main_3, ui->widget_main_2}) {
        item->setVisible(!folded);
    }
    // Only the size changes: the bar keeps its x and grows to the right.
    setFixedSize(scaledSize(folded ? kFoldedWidth : kDesignWidth, kDesignHeight));
}

void MirrorBar::on_pushButton_draw_icon_clicked() {}

void MirrorBar::on_pushButton_draw_clicked() {}

void MirrorBar::on_pushButton_mirror_stop_clicked()
{
    emit signalMirrorBarStatus(MirrorBarStatus::Stop, false);
}

void MirrorBar::on_pushButton_mute_clicked(bool checked)
{
    emit signalMirrorBarStatus(MirrorBarStatus::ShareAudio, checked);
}

void MirrorBar::on_pushButton_touch_clicked(bool) {}

void MirrorBar::on_pushButton_fullscreen_clicked(bool checked)
{
    emit signalMirrorBarStatus(MirrorBarStatus::FullScreen, checked);
}

void MirrorBar::on_pushButton_pin_clicked(bool) {}

bool MirrorBar::eventFilter(QObject *watched, QEvent *event)
{
    if (isItem(watched) && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        return itemPressed(watched, event);
    }
    if (watched == ui->pushButton && handleDragEvent(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool MirrorBar::isItem(const QObject *watched) const
{
    for (const QWidget *item : {ui->widget_main_2, ui->widget_main_3, ui->widget_main_4,
                                ui->widget_main_5, ui->widget_main_6, ui->widget_main_7}) {
        if (watched == item) {
            return true;
        }
    }
    return false;
}

bool MirrorBar::itemPressed(QObject *watched, QEvent *)
{
    // The time item (widget_main_6) takes the press and does nothing.
    if (watched == ui->widget_main_2) {
        emit signalMirrorBarStatus(MirrorBarStatus::Stop, false);
    } else if (watched == ui->widget_main_3) {
        if (m_pausedLook) {
            emit signalMirrorBarStatus(MirrorBarStatus::Resume, true);
        } else {
            emit signalMirrorBarStatus(MirrorBarStatus::Pause, false);
        }
    } else if (watched == ui->widget_main_4) {
        m_sourceToggle = !m_sourceToggle;
        emit signalMirrorBarStatus(MirrorBarStatus::SwitchSource, m_sourceToggle);
    } else if (watched == ui->widget_main_5) {
        emit signalMirrorBarStatus(MirrorBarStatus::FullScreen, m_fullScreenLook);
    } else if (watched == ui->widget_main_7) {
        emit signalMirrorBarStatus(MirrorBarStatus::ShareAudio, m_audioLook);
    }
    return true;
}

bool MirrorBar::handleDragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        m_dragging = true;
        m_dragOffset = mouse->globalPos() - pos();
        ui->pushButton->grabMouse();
        return true;
    }
    case QEvent::MouseMove: {
        if (!m_dragging) {
            return false;
        }
        // The bar may run past a screen edge while it is dragged.
        move(static_cast<QMouseEvent *>(event)->globalPos().x() - m_dragOffset.x(), y());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
            return false;
        }
        m_dragging = false;
        ui->pushButton->releaseMouse();
        const QRect screen = ScreenMetrics::primaryScreenGeometry();
        const int x = qBound(screen.left(), this->x(), screen.right() + 1 - width());
        move(x, screen.top());
        m_placedOn = screen;
        m_leftOffset = x - screen.left();
        return true;
    }
    default:
        return false;
    }
}

void MirrorBar::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
}

void MirrorBar::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

void MirrorBar::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
}
