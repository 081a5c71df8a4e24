#include "chooser/mirroritem.h"

#include "chooser/chooserscale.h"
#include "chooser/startmirror.h"
#include "core/loghub.h"
#include "platform/windowlist.h"
#include "uikit/uiscalehelper.h"
#include "uikit/vlabel.h"
#include "uikit/vwidgetbutton.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
constexpr int kDesignWidth = 262;
constexpr int kDesignHeight = 168;
constexpr int kPictureWidth = 160;
constexpr int kIconPixels = 22;
constexpr int kTitleUnits = 24;
constexpr int kTickMs = 200;

const char *const kPreviewStyle = "QWidget#widget_window_preview\n"
                                  "{\n"
                                  "\tbackground: rgba(255,255,255,102);\n"
                                  "\tborder: 1px solid transparent;\n"
                                  "\tborder-radius: 12px;\n"
                                  "}\n"
                                  "QWidget#widget_window_preview:checked\n"
                                  "{\n"
                                  "\tbackground: rgba(255,255,255,115);\n"
                                  "\tborder: 2px solid rgba(38,115,217,102);\n"
                                  "\tborder-radius: 12px;\n"
                                  "}\n";

// Nearest-neighbour scaling; a window without a picture or icon stays empty
// (Qt warns about scaling a null pixmap).
QPixmap fastScaled(const QPixmap &pixmap, const QSize &size, Qt::AspectRatioMode mode)
{
    return pixmap.isNull() ? QPixmap() : pixmap.scaled(size, mode, Qt::FastTransformation);
}

QSpacerItem *spacer()
{
    return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
}
} // namespace

struct MirrorItem::Form {
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *widget_background = nullptr;
    QGridLayout *gridLayout = nullptr;
    VWidgetButton *widget_window_preview = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QWidget *widget_screenshot = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    VLabel *label_screenshot = nullptr;
    VLabel *label_win_title = nullptr;

    void setupUi(QWidget *item)
    {
        item->setObjectName(QStringLiteral("MirrorItem"));
        item->resize(kDesignWidth, kDesignHeight);
        QFont font = item->font();
        font.setPointSize(1);
        item->setFont(font);

        verticalLayout = new QVBoxLayout(item);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        widget_background = new QWidget(item);
        widget_background->setObjectName(QStringLiteral("widget_background"));
        widget_background->setStyleSheet(QStringLiteral("outline:0px;"));
        verticalLayout->addWidget(widget_background);

        gridLayout = new QGridLayout(widget_background);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        widget_window_preview = new VWidgetButton(widget_background);
        widget_window_preview->setObjectName(QStringLiteral("widget_window_preview"));
        widget_window_preview->setStyleSheet(QString::fromUtf8(kPreviewStyle));
        gridLayout->addWidget(widget_window_preview, 0, 0);
        gridLayout->addItem(spacer(), 0, 1);
        gridLayout->addItem(spacer(), 1, 0);
        gridLayout->setRowStretch(0, 140);
        gridLayout->setRowStretch(1, 6);
        gridLayout->setColumnStretch(0, 182);
        gridLayout->setColumnStretch(1, 12);

        verticalLayout_2 = new QVBoxLayout(widget_window_preview);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setSpacing(0);
        widget_screenshot = new QWidget(widget_window_preview);
        widget_screenshot->setObjectName(QStringLiteral("widget_screenshot"));
        label_win_title = new VLabel(widget_window_preview);
        label_win_title->setObjectName(QStringLiteral("label_win_title"));
        label_win_title->setStyleSheet(QStringLiteral("font-size: 14px;\n"
                                                      "font-family: Microsoft YaHei;\n"
                                                      "font-weight: 400;\n"
                                                      "color: black;"));
        label_win_title->setAlignment(Qt::AlignCenter);
        label_win_title->setWordWrap(true);
        // Titles are other programs' text: shown as written, never as markup.
        label_win_title->setTextFormat(Qt::PlainText);
        verticalLayout_2->addWidget(widget_screenshot, 101);
        verticalLayout_2->addWidget(label_win_title, 19);

        gridLayout_2 = new QGridLayout(widget_screenshot);
        gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
        gridLayout_2->setContentsMargins(0, 0, 0, 0);
        label_screenshot = new VLabel(widget_screenshot);
        label_screenshot->setObjectName(QStringLiteral("label_screenshot"));
        label_screenshot->setAlignment(Qt::AlignCenter);
        // The picture is fitted by the entry into the label's place; it must
        // not stretch the cell, which the stretches alone size.
        label_screenshot->setMinimumSize(1, 1);
        label_screenshot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        gridLayout_2->addWidget(label_screenshot, 1, 1);
        gridLayout_2->addItem(spacer(), 0, 1);
        gridLayout_2->addItem(spacer(), 1, 0);
        gridLayout_2->addItem(spacer(), 1, 2);
        gridLayout_2->setRowStretch(0, 11);
        gridLayout_2->setRowStretch(1, 90);
        gridLayout_2->setColumnStretch(0, 11);
        gridLayout_2->setColumnStretch(1, 160);
        gridLayout_2->setColumnStretch(2, 11);
    }
};

MirrorItem::MirrorItem(WindowInfo info, StartMirror *owner, QWidget *parent)
    : QWidget(parent), form(std::make_unique<Form>()), owner(owner)
{
    form->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);

    const ChooserScale scale = ChooserScale::current();
    UiScaleHelper::instance()->scaleLabelFonts(this, scale.width);
    resize(scale.scaledWidth(kDesignWidth), scale.scaledHeight(kDesignHeight));

    m_stillSource = info.thumbnail;
    m_info.thumbnail = info.thumbnail.isNull()
                           ? QPixmap()
                           : info.thumbnail.scaledToWidth(scale.scaledWidth(kPictureWidth),
                                                          Qt::FastTransformation);
    form->label_screenshot->setPixmap(m_info.thumbnail);

    const int iconPixels = scale.scaledWidth(kIconPixels);
    m_info.icon = fastScaled(info.icon, QSize(iconPixels, iconPixels), Qt::IgnoreAspectRatio);

    form->widget_background->setStyleSheet(QStringLiteral("background: transparent;"));
    showTitle(info.title);

    iconLabel = new VLabel(this);
    iconLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    iconLabel->resize(iconPixels, iconPixels);
    iconLabel->move(0, 0);
    iconLabel->setPixmap(
        fastScaled(m_info.icon, QSize(iconPixels, iconPixels), Qt::KeepAspectRatio));
    iconLabel->hide();

    previewButton = form->widget_window_preview;
    previewButton->setChecked(info.checked);
    previewButton->setAccessibleName(info.title);

    m_info.hwnd = info.hwnd;
    m_info.index = info.index;
    m_info.checked = info.checked;
    showStillPicture();
    connect(previewButton, &VWidgetButton::checked, this, &MirrorItem::OnWindowSelected);
    form->label_screenshot->installEventFilter(this);

    WindowList *list = windowList();
    m_info.sourceVisible = !list->isIconic(m_info.hwnd) && list->isWindowVisible(m_info.hwnd);

    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &MirrorItem::onTick);
    m_timer->start();
}

MirrorItem::~MirrorItem()
{
    form->label_screenshot->removeEventFilter(this);
    unregisterThumbnail();
}

QString MirrorItem::cutTitle(const QString &text)
{
    QString cut = text.left(kTitleUnits);
    if (cut.size() == kTitleUnits) {
        cut += QStringLiteral("...");
    }
    return cut;
}

QPixmap MirrorItem::livePicture() const
{
    return m_livePicture;
}

void MirrorItem::OnWindowSelected(bool isChecked)
{
    m_info.checked = true;
    if (isChecked) {
        emit signalWindowSelected(m_info.hwnd);
    } else {
        // Pressing the chosen entry again keeps it chosen.
        previewButton->setChecked(true);
    }
    showPickOnList();
}

void MirrorItem::pick()
{
    if (previewButton->isChecked()) {
        return;
    }
    // What the preview button does on a press, then its slot.
    previewButton->setChecked(true);
    OnWindowSelected(true);
}

void MirrorItem::SetChecked(bool isChecked)
{
    previewButton->setChecked(isChecked);
    m_info.checked = isChecked;
    showPickOnList();
}

void MirrorItem::showPickOnList()
{
    QListWidgetItem *item = listItem();
    if (!item || item->isSelected() == previewButton->isChecked()) {
        return;
    }
    item->setSelected(previewButton->isChecked());
    if (previewButton->isChecked()) {
        // The list's keys move on from the picked entry. Qt tells a screen
        // reader a current entry as focused; while the keyboard is elsewhere
        // (on the tab that filled the list) none is current: the list makes
        // the picked one current as it takes the keyboard.
        QListWidget *list = item->listWidget();
        if (list->hasFocus()) {
            list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
        } else if (list->currentItem()) {
            const QSignalBlocker quiet(list->selectionModel());
            list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
            list->viewport()->update();
        }
    }
}

int MirrorItem::UpdateWinInfo(WindowInfo info)
{
    if (info.hwnd != m_info.hwnd) {
        return -1;
    }
    // The record as it comes (sourceVisible included), but for the title,
    // which the entry keeps cut.
    const QString fullTitle = info.title;
    m_stillSource = info.thumbnail;
    m_info = std::move(info);
    showTitle(fullTitle);
    showStillPicture();
    previewButton->setChecked(m_info.checked);
    showPickOnList();
    return 0;
}

void MirrorItem::showTitle(const QString &fullTitle)
{
    m_info.title = cutTitle(fullTitle);
    form->label_win_title->setText(m_info.title);
    // A screen reader names the entry, and the button a person presses in
    // it, by the window's whole title. It reads the list's item, not the
    // widget placed on it, so the item carries the title too.
    setAccessibleName(fullTitle);
    if (previewButton) {
        previewButton->setAccessibleName(fullTitle);
    }
    if (QListWidgetItem *item = listItem()) {
        item->setData(Qt::AccessibleTextRole, fullTitle);
    }
}

QListWidgetItem *MirrorItem::listItem() const
{
    // Placed on an item, the entry lives in the list's viewport.
    QWidget *viewport = parentWidget();
    auto *list = viewport ? qobject_cast<QListWidget *>(viewport->parentWidget()) : nullptr;
    if (!list) {
        return nullptr;
    }
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *item = list->item(row);
        if (list->itemWidget(item) == this) {
            return item;
        }
    }
    return nullptr;
}

void MirrorItem::showStillPicture()
{
    // One picture in the label, fitted once into the label's place: the
    // live one while there is one, else the record's picture. A fit larger
    // than the label would be cut, and a second picture beside or under the
    // first would show its edges.
    if (!m_livePicture.isNull()) {
        form->label_screenshot->setPixmap(m_livePicture);
        return;
    }
    form->label_screenshot->setPixmap(
        fastScaled(m_stillSource, form->label_screenshot->size(), Qt::KeepAspectRatio));
}

void MirrorItem::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void MirrorItem::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    followStillPicture();
}

bool MirrorItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == form->label_screenshot && event->type() == QEvent::Resize &&
        m_livePicture.isNull()) {
        showStillPicture();
    }
    if (watched == form->label_screenshot &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible()) {
        followStillPicture();
    }
    return QWidget::eventFilter(watched, event);
}

void MirrorItem::followStillPicture()
{
    if (!owner || !topLevelHandle()) {
        return;
    }
    QWidget *top = QWidget::window();
    const QRect picture(form->label_screenshot->mapTo(top, QPoint(0, 0)),
                        form->label_screenshot->size());
    const QRect chooser(owner->mapTo(top, QPoint(0, 0)), owner->size());
    QRect visible = picture.intersected(chooser);
    // The list's viewport is what shows of it: an entry scrolled out keeps
    // its still picture, and every entry in view follows its window, the
    // ones in the first row and column included.
    if (QWidget *viewport = parentWidget(); viewport && viewport != owner) {
        visible &= QRect(viewport->mapTo(top, QPoint(0, 0)), viewport->size());
    }
    if (visible.isEmpty()) {
        // Forgotten too, so a later show or timer tick does not draw the
        // live picture where the entry was before it left the view.
        destinationRect = QRect();
        unregisterThumbnail();
        return;
    }
    destinationRect = visible;
    // The service fits the window's picture into the whole label, as the
    // still picture is; the label shows what of it lies in view.
    m_pictureRect = picture;
    updateThumbnail();
}

void MirrorItem::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateThumbnail();
}

void MirrorItem::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    unregisterThumbnail();
}

void MirrorItem::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MirrorItem::onTick()
{
    WindowList *list = windowList();
    if (list->isIconic(m_info.hwnd) || !list->isWindowVisible(m_info.hwnd)) {
        m_info.sourceVisible = false;
    } else if (!m_info.sourceVisible) {
        // Back from minimised or hidden: its live picture is refreshed.
        m_info.sourceVisible = true;
        updateThumbnail();
    }
}

void MirrorItem::registerThumbnail()
{
    WindowThumbnails *service = thumbnails();
    const HWND top = topLevelHandle();
    if (!service || !top) {
        return;
    }
    const int result = service->registerThumbnail(top, m_info.hwnd, &thumbnailHandle);
    if (result < 0) {
        LOG_DEBUG() << "failed with:" << result;
        thumbnailHandle = 0;
        return;
    }
    connect(service, &WindowThumbnails::thumbnailPainted, this, &MirrorItem::onThumbnailPainted,
            Qt::UniqueConnection);
}

void MirrorItem::updateThumbnail()
{
    if (!thumbnailHandle) {
        registerThumbnail();
    }
    if (!thumbnailHandle) {
        return;
    }
    const QRect where = destinationRect.isEmpty() ? destinationRect : m_pictureRect;
    const int result = thumbnails()->updateThumbnail(thumbnailHandle, where, true);
    if (result < 0) {
        LOG_DEBUG() << "failed:" << result;
        unregisterThumbnail();
    }
}

void MirrorItem::unregisterThumbnail()
{
    if (!thumbnailHandle) {
        return;
    }
    if (WindowThumbnails *service = thumbnails()) {
        service->unregisterThumbnail(thumbnailHandle);
    }
    thumbnailHandle = 0;
    if (!m_livePicture.isNull()) {
        m_livePicture = QPixmap();
        showStillPicture();
    }
}

void MirrorItem::onThumbnailPainted(quintptr handle, const QImage &picture)
{
    if (!thumbnailHandle || handle != thumbnailHandle) {
        return;
    }
    if (picture.isNull()) {
        return;
    }
    m_livePicture = QPixmap::fromImage(picture);
    showStillPicture();
}

WindowList *MirrorItem::windowList()
{
    if (owner) {
        return owner->windowQueries();
    }
    if (!m_ownWindowList) {
        m_ownWindowList = WindowList::create();
    }
    return m_ownWindowList.get();
}

WindowThumbnails *MirrorItem::thumbnails() const
{
    return owner ? owner->thumbnails() : nullptr;
}

HWND MirrorItem::topLevelHandle() const
{
    if (!owner) {
        return 0;
    }
    return static_cast<HWND>(owner->window()->internalWinId());
}
