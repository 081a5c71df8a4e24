/*
 * Shows a modal settings panel of six rows and turns presses by mouse, keyboard or screen reader
 * into signalMenuActionTriggered() with a code. Ui_SettingsMenuWidget builds the widgets at design
 * size; the constructor then filters their events, names them, orders the focus and scales them.
 * The panel stores no setting itself: refreshState() and the update methods read the settings into
 * the labels and the switch, so a change made elsewhere shows once one of them runs. Closing is
 * only a code as well; hidePanel() does the hiding.
 */
#include "settings/settingsmenuwidget.h"

#include "core/castsettings.h"
#include "core/mainwindowsettings.h"
#include "core/screenmetrics.h"
#include "session/audioutils.h"
#include "settings/focusframe.h"
#include "uikit/accessiblenames.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/formhelpers.h"
#include "uikit/tabchain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>
#include <QtMath>

using namespace FormHelpers;

namespace
{
constexpr int kDesignWidth = 302;
constexpr int kDesignHeight = 359;
const QString kImages = QStringLiteral(":/Norvane/res/Norvane/");

// Rounds to the nearest whole number, halves upwards, where int() would cut off: 147.5 becomes
// 148, and -2.5 becomes -2.
int roundHalfUp(double x)
{
    return qFloor(x + 0.5);
}

// Looks texts up in the panel's own context, because Ui_SettingsMenuWidget is no QObject and has
// no tr() for it.
QString translate(const char *text)
{
    return QCoreApplication::translate("SettingsMenuWidget", text);
}
} // namespace

// The panel's widget tree, built by setupUi() and given its texts by retranslateUi(). The plain
// pointers own nothing: each widget belongs to its Qt parent, so the panel's destructor deletes
// this object and leaves the widgets to QWidget.
class Ui_SettingsMenuWidget
{
public:
    // The rows, top to bottom; the invitation row alone has no subtitle.
    enum Row : int {
        // The values index rows, icons and titles, and codeOf() reports a row as its value + 1, so
        // moving an entry also changes the code its row sends.
        DeviceNameRow,
        InvitationsRow,
        ShortcutKeysRow,
        CastAudioRow,
        LogsRow,
        AboutRow,
        RowCount
    };

    QWidget *widget_main;
    QWidget *widget_body;
    QWidget *widget_setting;
    QLabel *label_setting_title;
    QLabel *label_close_placeholder;
    QWidget *rows[RowCount];
    QLabel *icons[RowCount];
    QLabel *titles[RowCount];
    // One fewer than the rows. After the invitation row a subtitle sits one place below its row's
    // index: CastAudioRow is 3 and its subtitle is subtitles[2].
    QLabel *subtitles[RowCount - 1];
    QLabel *label_shortcut_title_9; // the client name
    QPushButton *pushButton_2;      // edit
    QWidget *widget_3;              // the invitation pill
    QLabel *label_2;
    QLabel *label;
    QPushButton *pushButton; // the cast-audio switch

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("SettingsMenuWidget"));
        panel->resize(kDesignWidth, kDesignHeight);
        // The rules select by object name, so the names given to the widgets below are part of the
        // look: a renamed row loses its line, and a renamed column its background.
        panel->setStyleSheet(QStringLiteral(
            "QWidget#SettingsMenuWidget{background-color:#F2F5FC;"
            "border-image:url(:/Norvane/res/Norvane/Setting/Glass.png);"
            "border:1px solid rgba(255,255,255,166);border-radius:10px;}"
            "QWidget#widget,QWidget#widget_main,QWidget#widget_2{background-color:#F2F5FC;}"
            "QWidget#widget_setting,QWidget#widget_device,QWidget#widget_mirror,"
            "QWidget#widget_castaudio,QWidget#widget_getlog,QWidget#widget_about{"
            "border-bottom:1px solid rgba(255,255,255,255);}"));
        auto *grid = new QGridLayout(panel);
        grid->setObjectName(QStringLiteral("gridLayout"));
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        grid->addWidget(widget(panel, "widget"), 0, 0);
        widget_main = widget(panel, "widget_main");
        grid->addWidget(widget_main, 0, 1);
        grid->addWidget(widget(panel, "widget_2"), 0, 2);
        // The outer columns serve as side margins. 16 + 270 + 16 is the design width of 302, and
        // as stretches they keep these shares when the panel is scaled or widened.
        grid->setColumnStretch(0, 16);
        grid->setColumnStretch(1, 270);
        grid->setColumnStretch(2, 16);

        auto *mainColumn = box<QVBoxLayout>(widget_main, "verticalLayout_main");
        mainColumn->addItem(vSpacer());
        widget_body = widget(widget_main, "widget_body");
        mainColumn->addWidget(widget_body);
        mainColumn->addItem(vSpacer());
        // The same scheme for the height: 8 + 343 + 8 is the design height of 359.
        setStretches(mainColumn, {8, 343, 8});

        auto *body = box<QVBoxLayout>(widget_body, "verticalLayout_body");
        widget_setting = widget(widget_body, "widget_setting");
        auto *header = box<QHBoxLayout>(widget_setting, "horizontalLayout_setting");
        label_setting_title = named(new QLabel(widget_setting), "label_setting_title");
        label_setting_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label_setting_title->setStyleSheet(
            QStringLiteral("color:#1A1E21;background:transparent;font-family:\"Microsoft YaHei "
                           "UI\";"));
        header->addWidget(label_setting_title);
        header->addItem(new QSpacerItem(162, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        label_close_placeholder = named(new QLabel(widget_setting), "label_close_placeholder");
        label_close_placeholder->setFixedSize(13, 16);
        label_close_placeholder->setStyleSheet(
            QStringLiteral("border-image:url(:/Norvane/res/Norvane/Setting/Close.png);"));
        header->addWidget(label_close_placeholder);
        // The shares add up to 270, the design width of the middle column.
        setStretches(header, {79, 178, 13});
        body->addWidget(widget_setting);

        const char *rowNames[RowCount] = {"widget_device",    "widget_mirror", "widget_shortcut",
                                          "widget_castaudio", "widget_getlog", "widget_about"};
        const char *iconFiles[RowCount] = {
            "Person.png", "Mirror.png", "Keyboard Shortcuts.png", "Setting/Volume-Up-Fill.png",
            "Logs.png",   "Info.png"};
        // Counted apart from i, since the loop passes one row that adds no subtitle.
        int subtitle = 0;
        for (int i = 0; i < RowCount; ++i) {
            rows[i] = widget(widget_body, rowNames[i]);
            auto *row = box<QHBoxLayout>(rows[i], "horizontalLayout_row");
            icons[i] = named(new QLabel(rows[i]), "label_icon");
            icons[i]->setObjectName(QStringLiteral("label_icon_%1").arg(i + 1));
            icons[i]->setFixedSize(24, 24);
            icons[i]->setStyleSheet(
                QStringLiteral("background:transparent;border-radius:0px;border-image:url(%1);")
                    .arg(kImages + QLatin1String(iconFiles[i])));
            row->addWidget(icons[i]);
            row->addItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
            // Built without a parent; addLayout() below hands it to the row's layout, which then
            // owns it. The spacers above and below the texts centre a title in its row, with or
            // without a subtitle.
            auto *text = box<QVBoxLayout>(nullptr, "verticalLayout_text");
            text->addItem(vSpacer());
            titles[i] = named(new QLabel(rows[i]), "label_title");
            titles[i]->setObjectName(QStringLiteral("label_title_%1").arg(i + 1));
            titles[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            titles[i]->setStyleSheet(QStringLiteral("color:#1A1E21;background:transparent;"));
            text->addWidget(titles[i]);
            if (i != InvitationsRow) {
                subtitles[subtitle] = new QLabel(rows[i]);
                subtitles[subtitle]->setObjectName(QStringLiteral("label_subtitle_%1").arg(i + 1));
                subtitles[subtitle]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                subtitles[subtitle]->setStyleSheet(
                    QStringLiteral("color:#444D54;background:transparent;"));
                text->addWidget(subtitles[subtitle++]);
            }
            text->addItem(vSpacer());
            row->addLayout(text);
            row->addItem(hSpacer());
            row->addWidget(trailing(static_cast<Row>(i), rows[i]));
        }
        body->addWidget(rows[DeviceNameRow]);
        for (int i = InvitationsRow; i < RowCount; ++i) {
            body->addWidget(rows[i]);
        }
        // The first share is the header's and the rest are the rows' from the top; the 44 belongs
        // to the invitation row, which needs less height without a subtitle.
        setStretches(body, {38, 51, 44, 51, 51, 51, 41});
        retranslateUi(panel);
    }

    // Builds the control at the right end of a row and returns its outermost widget for the row's
    // layout. The device name, invitation and cast-audio cases also fill members that are used
    // without a null check later, so setupUi() has to call this for each row before it calls
    // retranslateUi().
    QWidget *trailing(Row row, QWidget *parent)
    {
        auto arrow = [&](const char *name) {
            auto *label = named(new QLabel(QStringLiteral(">"), parent), name);
            label->setAlignment(Qt::AlignCenter);
            label->setStyleSheet(QStringLiteral("color:#444D54;background:transparent;"
                                                "font-family:Roboto;font-size:14px;"
                                                "font-weight:400;"));
            return label;
        };
        switch (row) {
        case DeviceNameRow: {
            QWidget *column = widget(parent, "widget_device_name");
            column->setStyleSheet(QStringLiteral("background:transparent;"));
            auto *layout = box<QHBoxLayout>(column, "horizontalLayout_name");
            label_shortcut_title_9 = named(new QLabel(column), "label_shortcut_title_9");
            label_shortcut_title_9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label_shortcut_title_9->setStyleSheet(QStringLiteral("color:#005EB8;"));
            layout->addWidget(label_shortcut_title_9);
            pushButton_2 = named(new QPushButton(column), "pushButton_2");
            pushButton_2->setStyleSheet(
                QStringLiteral("border-image:url(:/Norvane/res/Norvane/Setting/Edit.png);"));
            layout->addWidget(pushButton_2);
            return column;
        }
        case InvitationsRow: {
            widget_3 = widget(parent, "widget_3");
            widget_3->setStyleSheet(
                QStringLiteral("QWidget#widget_3{background:#005EB8;"
                               "border:1px solid rgba(255,255,255,20);border-radius:6px;}"));
            auto *layout = box<QHBoxLayout>(widget_3, "horizontalLayout_pill");
            layout->addItem(hSpacer());
            label_2 = named(new QLabel(widget_3), "label_2");
            label_2->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
            layout->addWidget(label_2);
            label = named(new QLabel(widget_3), "label");
            label->setStyleSheet(QStringLiteral("background:transparent;border-image:url(:/Norvane/"
                                                "res/Norvane/Setting/point.png);"));
            layout->addWidget(label);
            layout->addItem(hSpacer());
            return widget_3;
        }
        case ShortcutKeysRow:
            return arrow("label_shortcut_arrow_4");
        case CastAudioRow:
            pushButton = named(new QPushButton(parent), "pushButton");
            return pushButton;
        case LogsRow:
            return arrow("label_shortcut_arrow_3");
        case AboutRow:
        // Listed so that the switch covers the whole enum; the loop in setupUi() stops before this
        // value.
        case RowCount:
            break;
        }
        return arrow("label_shortcut_arrow_2");
    }

    // Writes through the pointers of all rows, so it can run only once they are built. The text
    // arrays must keep the order of rows and of subtitles. "Room" is shown until refreshState()
    // reads a client name that is not empty.
    void retranslateUi(QWidget *panel)
    {
        panel->setWindowTitle(translate("Form"));
        label_setting_title->setText(translate("Settings"));
        const char *titleTexts[RowCount] = {"Device Name",   "Mirroring Invitations",
                                            "Shortcut Keys", "Riri Ruzir",
                                            "Get Logs",      "About"};
        const char *subtitleTexts[RowCount - 1] = {
            "Visible to other devices", "Customize keyboard shortcuts",
            "Include audio when sharing", "Recent activity logs", "Device & software info"};
        for (int i = 0; i < RowCount; ++i) {
            titles[i]->setText(translate(titleTexts[i]));
        }
        for (int i = 0; i < RowCount - 1; ++i) {
            subtitles[i]->setText(translate(subtitleTexts[i]));
        }
        label_shortcut_title_9->setText(translate("Room"));
        label_2->setText(translate("Notify Me"));
    }
};

// The order of the steps matters: the widgets must exist before they are watched and named, and
// their scaled fonts must be set before refreshState(), which measures texts in those fonts to
// find the panel's width.
SettingsMenuWidget::SettingsMenuWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui_SettingsMenuWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    AccessibleNames::nameChildren(
        this, {{"pushButton", tr("Share Audio")}, {"pushButton_2", tr("Edit")}});
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::ApplicationModal);

    const double factor = ScreenMetrics::uiScaleFactor();
    // A first size only; refreshState() ends up in fitDeviceNameWidth(), which fixes the size that
    // stands.
    resize(int(factor * kDesignWidth), int(factor * kDesignHeight));
    for (QWidget *row : ui->rows) {
        watchRow(row);
    }
    ui->label_close_placeholder->installEventFilter(this);
    ui->label_close_placeholder->setCursor(Qt::PointingHandCursor);
    nameForAssistiveTechnology();
    reachByKeyboard();
    m_scale = factor;
    applyScale();
    refreshState();
}

SettingsMenuWidget::~SettingsMenuWidget()
{
    delete ui;
}

QWidget *SettingsMenuWidget::invitationRow() const
{
    return ui->widget_3;
}

// Filters a row together with its descendants at each depth, because Qt delivers a mouse event to
// the innermost widget first, and a button there would take the release before the row saw it.
// Widgets added to a row after this call are not watched, so it has to follow setupUi().
void SettingsMenuWidget::watchRow(QWidget *row)
{
    row->installEventFilter(this);
    row->setCursor(Qt::PointingHandCursor);
    for (QWidget *child : row->findChildren<QWidget *>()) {
        child->installEventFilter(this);
        child->setCursor(Qt::PointingHandCursor);
    }
}

void SettingsMenuWidget::nameForAssistiveTechnology()
{
    // The close mark, the rows, the invitation pill and the row's two
    // buttons are pressed by a screen reader as the mouse presses them, so
    // that the press reaches the panel's own mouse handling: the buttons
    // have no click of their own.
    ui->label_close_placeholder->setAccessibleName(tr("Close"));
    // The names are copies of the texts as they are now; a later retranslateUi() alone would leave
    // them unchanged.
    for (int i = 0; i < Ui_SettingsMenuWidget::RowCount; ++i) {
        ui->rows[i]->setAccessibleName(ui->titles[i]->text());
    }
    int subtitle = 0;
    for (int i = 0; i < Ui_SettingsMenuWidget::RowCount; ++i) {
        if (i != Ui_SettingsMenuWidget::InvitationsRow) {
            ui->rows[i]->setAccessibleDescription(ui->subtitles[subtitle++]->text());
        }
    }
    for (QWidget *pressable : std::initializer_list<QWidget *>{
             ui->label_close_placeholder, ui->rows[0], ui->rows[1], ui->rows[2], ui->rows[3],
             ui->rows[4], ui->rows[5], ui->widget_3}) {
        AccessiblePressItem::mark(pressable);
    }
    // The row's two buttons are real buttons to a screen reader (the switch
    // reads as on or off): their own click, which a mouse release never
    // gives (the panel takes it), stands for their row.
    ui->pushButton->setCheckable(true);
    connect(ui->pushButton_2, &QPushButton::clicked, this,
            [this] { emit signalMenuActionTriggered(DeviceName); });
    // A screen reader toggles the switch (a check box to it) or clicks it.
    connect(ui->pushButton, &QPushButton::toggled, this, [this] {
        // The switch shows the setting, not its own toggle.
        updateCastAudioToggle();
        // The slot runs once for each toggle, since updateCastAudioToggle() blocks the button's
        // signals while it sets the checked state back.
        emit signalMenuActionTriggered(VirtualSound);
    });
}

void SettingsMenuWidget::reachByKeyboard()
{
    // Reading order, the close mark last: the panel opens on its first row.
    // The mouse leaves the focus where it is, as it did before.
    QWidget *const chain[] = {
        ui->rows[0], ui->pushButton_2, ui->rows[1], ui->widget_3, ui->rows[2],
        ui->rows[3], ui->pushButton,   ui->rows[4], ui->rows[5],  ui->label_close_placeholder};
    // FocusFrame tests for this policy as well, so a stop without it would be given no frame.
    for (QWidget *stop : chain) {
        stop->setFocusPolicy(Qt::TabFocus);
    }
    TabChain::order({std::begin(chain), std::end(chain)});
    // The panel owns the frame as its Qt parent, and the frame follows the focus through its own
    // connection, so no pointer to it is kept.
    new FocusFrame(this);
}

QWidget *SettingsMenuWidget::firstItem() const
{
    return ui->rows[0];
}

// Multiplies the design sizes by m_scale and cuts off the fraction: at 1.25 a 13-pixel title font
// becomes 16. It starts from the design numbers, not from the current sizes, so repeated calls do
// not add up. Run fitDeviceNameWidth() afterwards, because the new fonts change the text widths it
// works from.
void SettingsMenuWidget::applyScale()
{
    const double s = m_scale;
    for (QLabel *title : ui->titles) {
        setPixelFont(title, int(s * 13), QFont::Bold);
    }
    for (QLabel *subtitle : ui->subtitles) {
        setPixelFont(subtitle, int(s * 11), QFont::Normal);
    }
    setPixelFont(ui->label_2, int(s * 11), QFont::Normal);
    setPixelFont(ui->label_shortcut_title_9, int(s * 12), QFont::Normal);
    setPixelFont(ui->label_setting_title, int(s * 18), QFont::Bold);
    ui->label_close_placeholder->setFixedSize(int(s * 13), int(s * 16));
    for (QLabel *icon : ui->icons) {
        icon->setFixedSize(int(s * 24), int(s * 24));
    }
    ui->label->setFixedSize(int(s * 8), int(s * 5));
    ui->pushButton_2->setFixedSize(int(s * 20), int(s * 20));
    ui->pushButton->setFixedSize(int(s * 52), int(s * 28));
    ui->widget_3->setFixedSize(int(s * 93), int(s * 21));
}

// The argument is ignored and the scale is read afresh, so this suits a panel whose screen scale
// has changed while it exists.
void SettingsMenuWidget::rezieWindow(int para)
{
    Q_UNUSED(para)
    m_scale = ScreenMetrics::uiScaleFactor();
    applyScale();
    fitDeviceNameWidth();
}

void SettingsMenuWidget::refreshState()
{
    const QString name = CastSettings::getClientName();
    // An empty stored name leaves the text already shown in place.
    if (!name.isEmpty()) {
        ui->label_shortcut_title_9->setText(name);
    }
    fitDeviceNameWidth();
    updateInvitationModeText();
    updateCastAudioToggle();
}

// Gives the name label the width of its text and widens the panel to match. At scale 1 a name 130
// pixels wide needs 138 with its margin of 8; that is 40 above the least width of 98, so the panel
// becomes at least 342 wide instead of 302. A short name leaves the label at 98.
void SettingsMenuWidget::fitDeviceNameWidth()
{
    const double s = m_scale;
    const int width = roundHalfUp(s * kDesignWidth);
    const int height = roundHalfUp(s * kDesignHeight);
    const int minimum = roundHalfUp(s * 98);
    QLabel *label = ui->label_shortcut_title_9;
    const int need =
        roundHalfUp(s * 8) + QFontMetrics(label->font()).horizontalAdvance(label->text());
    label->setFixedWidth(qMax(minimum, need));
    label->updateGeometry();
    // The invitation row's title keeps a gap before its pill: in a font
    // wider than the design's its text ran into the pill. As the least its
    // row gives it, the panel is widened by what its rows then lack, as for
    // a long name.
    QLabel *title = ui->titles[Ui_SettingsMenuWidget::InvitationsRow];
    title->setMinimumWidth(QFontMetrics(title->font()).horizontalAdvance(title->text()) +
                           roundHalfUp(s * 12));
    // The name's excess is a first estimate; the layout's own minimum replaces it below when the
    // rows need still more.
    int wider = qMax(0, need - minimum);
    if (layout()) {
        // Drops the cached sizes, so that totalMinimumSize() counts the widths set just above.
        layout()->invalidate();
        wider = qMax(wider, layout()->totalMinimumSize().width() - width);
    }
    // Only the width depends on the texts. The size is set as fixed, so the window cannot be
    // resized by hand, and each later call replaces the limits of the one before.
    setFixedSize(width + wider, height);
    if (layout()) {
        // Places the children now instead of at the next layout event, so they fit the new size
        // when this method returns.
        layout()->activate();
    }
}

void SettingsMenuWidget::updateInvitationModeText()
{
    // Only 0 gives "Notify Me"; each other value gives "Auto-Always".
    ui->label_2->setText(MainWindowSettings::getInvateCastAutoAccept() != 0
                             ? QCoreApplication::translate("SettingsMenuWidget", "Auto-Always")
                             : QCoreApplication::translate("SettingsMenuWidget", "Notify Me"));
    // The pill opens the choice of mode and is read as the mode it shows.
    ui->widget_3->setAccessibleName(ui->label_2->text());
    ui->widget_3->setAccessibleDescription(ui->titles[1]->text());
}

void SettingsMenuWidget::updateCastAudioToggle()
{
    const bool on = isVirtualAudioEnabled() != 0;
    const QString image = on ? QStringLiteral(":/Norvane/res/Norvane/Setting/TogOpen.png")
                             : QStringLiteral(":/Norvane/res/Norvane/Setting/TogOff.png");
    // The picture is chosen here from the setting, not by a rule for the button's checked state,
    // so a toggle by itself cannot change what is shown.
    ui->pushButton->setStyleSheet(
        QStringLiteral("QPushButton#pushButton {    border-image:url(%1);}").arg(image));
    // Without the blocker setChecked() would emit toggled(), and its slot would report a
    // VirtualSound press that nobody made, for instance in the constructor when the setting is on.
    const QSignalBlocker quiet(ui->pushButton);
    ui->pushButton->setChecked(on);
}

void SettingsMenuWidget::showPanel()
{
    // Read before show(), so the panel appears with the current values and at its final width.
    refreshState();
    // Modal, it takes the keys at once; without a window manager, asked for
    // before the server shows the panel, the focus may be refused, so it is
    // asked for again when the panel is first exposed.
    m_activateWhenExposed = true;
    show();
    raise();
    activateWindow();
    // The handle is null until the native window exists, which is why the filter is installed here
    // after show() and not in the constructor. Taking it off first keeps it installed once,
    // however often the panel is opened.
    if (QWindow *handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    // Each opening starts at the first row, wherever the last one ended.
    firstItem()->setFocus(Qt::TabFocusReason);
}

void SettingsMenuWidget::hidePanel()
{
    hide();
}

// Maps a watched object to its action code: Close for the close mark, the index + 1 for a row or
// anything inside it, and -1 for everything else. The pill lies in the row with index 1, so both
// give 2 and a receiver cannot tell them apart.
int SettingsMenuWidget::codeOf(QObject *watched) const
{
    if (watched == ui->label_close_placeholder) {
        return Close;
    }
    if (auto *w = qobject_cast<QWidget *>(watched)) {
        for (int i = 0; i < Ui_SettingsMenuWidget::RowCount; ++i) {
            // isAncestorOf() looks through all levels, which the name label needs: it sits in a
            // column widget inside its row.
            if (w == ui->rows[i] || ui->rows[i]->isAncestorOf(w)) {
                return i + 1;
            }
        }
    }
    return -1;
}

void SettingsMenuWidget::keyPressEvent(QKeyEvent *event)
{
    // Escape is the close mark's press.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Keys arrive here when the focused item leaves them unhandled and Qt passes them up to
        // the panel. Escape with a modifier held goes on to QWidget.
        event->accept();
        emit signalMenuActionTriggered(Close);
        return;
    }
    QWidget::keyPressEvent(event);
}

// Handles three kinds of event: the exposure of the panel's window, key presses, and left-button
// releases on the watched widgets. It returns true just after reporting a press, which keeps the
// widget from acting on the same event; the others go on to their usual handling.
bool SettingsMenuWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle()) {
        if (event->type() == QEvent::Expose && m_activateWhenExposed && isVisible()) {
            // Cleared at the first exposure, so that a later one, while the panel stays open, does
            // not pull the activation back from another window. showPanel() sets it again.
            m_activateWhenExposed = false;
            if (!isActiveWindow()) {
                // Hidden while active, the panel may still be the window
                // system's focus window: its focus coming back then changes
                // nothing there, and the widgets would stay inactive.
                if (QGuiApplication::focusWindow() == windowHandle()) {
                    QApplication::setActiveWindow(this);
                } else {
                    activateWindow();
                }
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress) {
        // Space and Return on the focused item press it as a click does;
        // the buttons' own key handling would leave them pressed down.
        auto *key = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        const int code = codeOf(watched);
        // Qt passes an unhandled key up to the parents, and the row around a button is watched
        // too; the focus test lets only the item that holds the focus answer. Leaving out
        // auto-repeat makes a held key count as one press.
        if (code >= 0 && w && w->hasFocus() && AccessiblePressItem::isPressKey(key) &&
            !key->isAutoRepeat()) {
            emit signalMenuActionTriggered(code);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The type is tested first because the cast to QMouseEvent is valid only for a mouse event;
    // the short circuit keeps the others away from it.
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
        return QWidget::eventFilter(watched, event);
    }
    const int code = codeOf(watched);
    // Covers filtered objects that are neither the close mark nor part of a row; their release is
    // passed on without a signal.
    if (code < 0) {
        return QWidget::eventFilter(watched, event);
    }
    emit signalMenuActionTriggered(code);
    // Ends the event here. Passed on, a release over a label could climb to its row, which is
    // filtered as well, and be reported a second time.
    return true;
}
