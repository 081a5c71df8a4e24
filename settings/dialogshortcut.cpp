/*
 * Lets the user view and change the key combinations for three actions (start/stop casting,
 * pause/resume, mute) and keeps a global hotkey registered for each one that has a key. Texts are
 * read from the settings and setShortcutKey() turns them into button captions and
 * QxtGlobalShortcut objects, whose activation is passed on as a signal. Clicking a key button
 * opens the one shared editor; its accept signal stores the new text and rebuilds the hotkeys. The
 * action index 0, 1, 2 (cast, pause, mute) ties together the buttons, m_currentIndex and
 * m_shortcuts, so its order must be the same everywhere. After the constructor, unregisterAll()
 * has to come before any further setShortcutKey().
 */
#include "settings/dialogshortcut.h"

#include "core/loghub.h"
#include "core/mainwindowsettings.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "platform/qxtglobalshortcut.h"
#include "settings/clickablelabel.h"
#include "uikit/accessiblenames.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/dialogcard.h"
#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormHelpers;

namespace
{
// Layout numbers in this file are pixels of a card 350 wide; the constructor scales fonts, margins
// and fixed heights from them by the real width divided by 350.
constexpr int kDesignWidth = 350;
constexpr int kDesignHeight = 410;
constexpr double kScreenFactor = 0.18;
// The action rows keep this much white (design pixels) between their texts
// and the card's edges.
constexpr int kRowSideMargin = 20;

// Settings keys of the three stored texts. The pause text is written here but read through
// MainWindowSettings, so the two must keep naming the same setting.
const QString kCastKey = QStringLiteral("/other/CastShortcut");
const QString kPauseKey = QStringLiteral("/other/PauseCastShortcut");
const QString kMuteKey = QStringLiteral("/other/MuteShortcut");
// Stored in place of a key when an action has none. It is compared untranslated; only the caption
// shown to the user goes through tr().
const QString kNone = QStringLiteral("NONE");

// An empty or absent entry counts as "not set" and yields the default, while "NONE" is not empty
// and comes back as it is. So "" gives Ctrl+E for casting, but "NONE" keeps casting without a
// hotkey.
QString readKey(const QString &key, const QString &defaultText)
{
    const QString text = SettingsFiles::readKivrun(key, QString()).toString();
    return text.isEmpty() ? defaultText : text;
}
} // namespace

// Holds plain pointers to the widgets of the form. The widgets belong to the dialog through their
// Qt parents, so deleting this object frees none of them.
class Ui_DialogShortcut
{
public:
    QWidget *widget_main;
    QWidget *widget_shortcut_title;
    QPushButton *btn_close;
    QLabel *label_title;
    QLabel *label_start_stop;
    QPushButton *btn_start_end;
    QLabel *label_pause_resume;
    QPushButton *btn_pause_resume;
    QLabel *label_mute;
    QPushButton *btn_mute;
    ClickableLabel *label_to_default;
    QWidget *widget_bottom;
    QPushButton *btn_OK;

    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("DialogShortcut"));
        auto *outer = box<QVBoxLayout>(dialog, "verticalLayout_outer");
        outer->setContentsMargins(DialogCard::kInset, DialogCard::kInset, DialogCard::kInset,
                                  DialogCard::kInset);
        widget_main = widget(dialog, "widget_main");
        // The rules select by object name, so they reach only the card and the three key buttons
        // and leave the OK and close buttons to their own style sheets. Renaming a widget silently
        // drops its rule.
        widget_main->setStyleSheet(QStringLiteral(
            "QWidget#widget_main{background:white;border-radius:6px;}"
            "QPushButton#btn_start_end,QPushButton#btn_pause_resume,QPushButton#btn_mute{"
            "background:white;border:1px solid #979797;color:black;border-radius:0px;}"
            "QPushButton#btn_start_end:hover,QPushButton#btn_pause_resume:hover,"
            "QPushButton#btn_mute:hover{color:#666666;}"));
        outer->addWidget(widget_main);
        auto *column = box<QVBoxLayout>(widget_main, "verticalLayout");

        column->addItem(vSpacer());
        widget_shortcut_title = widget(widget_main, "widget_shortcut_title");
        auto *titleRow = box<QHBoxLayout>(widget_shortcut_title, "horizontalLayout_title");
        titleRow->addItem(hSpacer());
        btn_close = named(new QPushButton(widget_shortcut_title), "btn_close");
        // Exactly its share of the title bar, so the cross stays a square:
        // neither squashed to a text line nor widened to a themed button
        // (whose background and padding it drops).
        btn_close->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        btn_close->setStyleSheet(QStringLiteral(
            "QPushButton{background:none;border:none;padding:0px;"
            "border-image:url(:/Norvane/res/Norvane/Close.png);}"
            "QPushButton:hover{border-image:url(:/Norvane/res/Norvane/Close.png);}"));
        titleRow->addWidget(btn_close);
        titleRow->addItem(hSpacer());
        // Stretches are shares of the 350 design width, one number per layout item in order: 316 +
        // 26 + 8 = 350. The other rows add up to 350 in the same way.
        setStretches(titleRow, {316, 26, 8});
        column->addWidget(widget_shortcut_title);

        label_title = named(new QLabel(widget_main), "label_title");
        label_title->setAlignment(Qt::AlignCenter);
        label_title->setStyleSheet(QStringLiteral("color:black;"));
        column->addWidget(label_title);
        column->addItem(vSpacer());

        label_start_stop = nullptr;
        column->addWidget(actionRow("widget_2", "label_start_stop", "btn_start_end",
                                    &label_start_stop, &btn_start_end));
        column->addItem(vSpacer());
        column->addWidget(actionRow("widget_4", "label_pause_resume", "btn_pause_resume",
                                    &label_pause_resume, &btn_pause_resume));
        column->addItem(vSpacer());
        column->addWidget(actionRow("widget_6", "label_mute", "btn_mute", &label_mute, &btn_mute));

        QWidget *widget_8 = widget(widget_main, "widget_8");
        auto *restoreRow = box<QHBoxLayout>(widget_8, "horizontalLayout_8");
        restoreRow->addItem(hSpacer());
        label_to_default = named(new ClickableLabel(widget_8), "label_to_default");
        label_to_default->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label_to_default->setStyleSheet(QStringLiteral("color:#777070;text-decoration:underline;"));
        label_to_default->setCursor(Qt::PointingHandCursor);
        restoreRow->addWidget(label_to_default);
        restoreRow->addItem(hSpacer());
        setStretches(restoreRow, {160, 121, 69});
        column->addWidget(widget_8);
        column->addItem(vSpacer());

        widget_bottom = widget(widget_main, "widget_bottom");
        auto *bottomRow = box<QHBoxLayout>(widget_bottom, "horizontalLayout_bottom");
        bottomRow->addItem(hSpacer());
        btn_OK = named(new QPushButton(widget_bottom), "btn_OK");
        btn_OK->setStyleSheet(
            QStringLiteral("QPushButton{border-radius:4px;background:#005EB8;color:white;}"));
        bottomRow->addWidget(btn_OK);
        bottomRow->addItem(hSpacer());
        setStretches(bottomRow, {127, 96, 127});
        column->addWidget(widget_bottom);
        column->addItem(vSpacer());
        // Thirteen numbers for the thirteen items added above, spacers included: 8 is the top
        // spacer, 26 the title bar, 30 the heading, 38 the spacer below it, and so on. The mute
        // row and the restore row are neighbours without a spacer (26, 26). Adding or removing an
        // item means changing this list at the same place.
        setStretches(column, {8, 26, 30, 38, 26, 25, 26, 25, 26, 26, 50, 26, 33});

        retranslateUi(dialog);
        // Connects the on_<object name>_clicked slots, so it must run after the buttons exist and
        // carry their names. No explicit connect backs this up: renaming a button or its slot
        // leaves the button dead.
        QMetaObject::connectSlotsByName(dialog);
    }

    // Builds one action line, label left and key button right, and returns the row for the caller
    // to place. The label and button come back through the out-parameters. The constructor later
    // reaches the row's layout through the label's parent, so the label must stay a direct child
    // of the row.
    QWidget *actionRow(const char *rowName, const char *labelName, const char *buttonName,
                       QLabel **label, QPushButton **button)
    {
        QWidget *row = widget(widget_main, rowName);
        auto *layout = box<QHBoxLayout>(row, "horizontalLayout_row");
        *label = named(new QLabel(row), labelName);
        (*label)->setWordWrap(true);
        (*label)->setStyleSheet(QStringLiteral("color:black;"));
        layout->addWidget(*label);
        layout->addItem(hSpacer());
        *button = named(new QPushButton(row), buttonName);
        (*button)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(*button);
        setStretches(layout, {164, 16, 170});
        return row;
    }

    // The source texts such as "start_stop_share" are lookup keys and appear as they are when no
    // translation is loaded. Labels are set before the accessible names, which copy their text.
    void retranslateUi(QDialog *dialog)
    {
        label_title->setText(QCoreApplication::translate("DialogShortcut", "Shortcut Keys"));
        dialog->setWindowTitle(label_title->text());
        label_start_stop->setText(
            QCoreApplication::translate("DialogShortcut", "start_stop_share"));
        label_pause_resume->setText(QCoreApplication::translate("DialogShortcut", "pause_resume"));
        label_mute->setText(QCoreApplication::translate("DialogShortcut", "keep_mute"));
        label_to_default->setText(QCoreApplication::translate("DialogShortcut", "toDefault"));
        btn_OK->setText(QCoreApplication::translate("DialogShortcut", "OK"));
        // Each key button is read by the action it sets (its key follows
        // as its description); Restore to Defaults by its text.
        btn_start_end->setAccessibleName(label_start_stop->text());
        btn_pause_resume->setAccessibleName(label_pause_resume->text());
        btn_mute->setAccessibleName(label_mute->text());
        label_to_default->setAccessibleName(label_to_default->text());
    }
};

DialogShortcut::DialogShortcut(QWidget *parent) : QDialog(parent), ui(new Ui_DialogShortcut)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this);
    AccessibleNames::nameChildren(this, {{"btn_close", tr("Close")}});

    // All scaling hangs on the base width a. With a = 525, k is 1.5: the 14-pixel texts become 21,
    // the side margin 30, and the 26-pixel rows 39. Fractions are cut off, so the 19-pixel heading
    // gets 28, not 28.5.
    const int a =
        DialogCard::baseWidth(ScreenMetrics::screenMaxSide(), kScreenFactor, kDesignWidth);
    resize(DialogCard::windowSize(a, kDesignHeight, kDesignWidth));
    const double k = a / double(kDesignWidth);
    for (QWidget *text : std::initializer_list<QWidget *>{
             ui->label_start_stop, ui->label_pause_resume, ui->label_mute, ui->btn_start_end,
             ui->btn_pause_resume, ui->btn_mute, ui->btn_OK}) {
        DialogCard::setTextPixels(text, int(k * 14));
    }
    DialogCard::setTextPixels(ui->label_to_default, int(k * 12));
    DialogCard::setTextPixels(ui->label_title, int(k * 19));
    const int side = int(k * kRowSideMargin);
    for (QWidget *label : std::initializer_list<QWidget *>{
             ui->label_start_stop, ui->label_pause_resume, ui->label_mute}) {
        label->parentWidget()->layout()->setContentsMargins(side, 0, side, 0);
    }
    for (QWidget *row :
         std::initializer_list<QWidget *>{ui->widget_shortcut_title, ui->widget_bottom,
                                          ui->btn_start_end, ui->btn_pause_resume, ui->btn_mute}) {
        row->setFixedHeight(int(k * 26));
    }

    // The hotkeys exist from construction on, whether or not the dialog is ever shown, and last
    // until it is destroyed. Hiding or closing it does not release them.
    setShortcutKey();
    // Pressed as the other items are: Tab reaches it, Space or Return (and
    // a screen reader's press action) click it.
    AccessiblePressItem::markForKeyboard(ui->label_to_default);
    connect(ui->label_to_default, &ClickableLabel::clicked, this, &DialogShortcut::toDefault);
    // One editor object serves all three actions; which one it is editing is known only from
    // m_currentIndex.
    connect(&m_getShortcut, &DialogGetShorCut::signalAccept, this,
            &DialogShortcut::changeShortcutKey);
}

// The hotkeys go first, while the dialog is still whole, rather than being left to the QObject
// base class that would delete them as children.
DialogShortcut::~DialogShortcut()
{
    unregisterAll();
    delete ui;
}

void DialogShortcut::updateUi() {}

QString DialogShortcut::getCastShortcut()
{
    return readKey(kCastKey, QStringLiteral("Ctrl+E"));
}

QString DialogShortcut::getMuteShortcut()
{
    return readKey(kMuteKey, QStringLiteral("Ctrl+Alt+M"));
}

// The setters only store the text. The registered hotkey and the caption change when
// unregisterAll() and setShortcutKey() run afterwards.
void DialogShortcut::setCastShortcut(const QString &text)
{
    SettingsFiles::writeKivrun(kCastKey, text);
}

void DialogShortcut::setPauseCastShortcut(const QString &text)
{
    SettingsFiles::writeKivrun(kPauseKey, text);
}

void DialogShortcut::setMuteShortcut(const QString &text)
{
    SettingsFiles::writeKivrun(kMuteKey, text);
}

// Null for an index outside 0..2 and for an action set to "NONE". The dialog owns the object and
// replaces it whenever a key is changed or the defaults are restored, so callers should not keep
// the pointer.
QxtGlobalShortcut *DialogShortcut::hotkey(int action) const
{
    return action >= 0 && action < 3 ? m_shortcuts[action] : nullptr;
}

void DialogShortcut::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}

// Closing does not undo anything: an edited key has been stored and registered as soon as the
// editor accepted it. OK differs only in the dialog's result code.
void DialogShortcut::on_btn_close_clicked()
{
    reject();
}

void DialogShortcut::on_btn_OK_clicked()
{
    accept();
}

void DialogShortcut::on_btn_start_end_clicked()
{
    editAction(0);
}

void DialogShortcut::on_btn_pause_resume_clicked()
{
    editAction(1);
}

void DialogShortcut::on_btn_mute_clicked()
{
    editAction(2);
}

// Opens the editor and returns at once, since show() does not wait; the result arrives later in
// changeShortcutKey(). The index must therefore be remembered before the editor appears.
void DialogShortcut::editAction(int action)
{
    m_currentIndex = action;
    const QString stored = action == 0   ? getCastShortcut()
                           : action == 1 ? MainWindowSettings::getPauseCastShortcut()
                                         : getMuteShortcut();
    const QString text = stored == kNone ? tr("NONE") : stored;
    const QRect outer = geometry();
    const QRect inner = m_getShortcut.geometry();
    // Centres the editor on this dialog: with the dialog at x = 100 and 400 wide, an editor 300
    // wide goes to 100 + (400 - 300) / 2 = 150.
    m_getShortcut.move(outer.x() + (outer.width() - inner.width()) / 2,
                       outer.y() + (outer.height() - inner.height()) / 2);
    m_getShortcut.setCurrentText(text);
    // Modality has to be set before show(); Qt ignores a change on a visible window until it is
    // shown again.
    m_getShortcut.setModal(true);
    m_getShortcut.show();
}

// This slot and the two below only relay the hotkey as a signal; the dialog itself does not start,
// pause or mute anything.
void DialogShortcut::shortCutKeyStartCast()
{
    LOG_DEBUG() << "DialogShortcut::shortCutKeyStartCast";
    emit signal_start_cast();
}

void DialogShortcut::shortCutKeyPauseCast()
{
    LOG_DEBUG() << "DialogShortcut::shortCutKeyPauseCast";
    emit signal_pause_cast();
}

void DialogShortcut::shortCutKeyMute()
{
    LOG_DEBUG() << "DialogShortcut::shortCutKeyMute";
    emit signal_mute();
}

// Takes effect immediately, without waiting for OK: the three defaults overwrite the stored texts,
// then captions and hotkeys are rebuilt from them.
void DialogShortcut::toDefault()
{
    LOG_DEBUG() << "DialogShortcut::toDefault";
    setCastShortcut(QStringLiteral("Ctrl+E"));
    setPauseCastShortcut(QStringLiteral("Ctrl+P"));
    setMuteShortcut(QStringLiteral("Ctrl+Alt+M"));
    unregisterAll();
    setShortcutKey();
}

// Rebuilds captions and hotkeys from the stored texts. It expects the entries of m_shortcuts to be
// null: a leftover pointer would be overwritten while its object lived on as a child of the
// dialog, still connected, and one action could then fire twice.
void DialogShortcut::setShortcutKey()
{
    using Slot = void (DialogShortcut::*)();
    // The position in this table is the action index, matching editAction() and
    // changeShortcutKey().
    const struct {
        QString text;
        QPushButton *button;
        Slot slot;
    } actions[3] = {
        {getCastShortcut(), ui->btn_start_end, &DialogShortcut::shortCutKeyStartCast},
        {MainWindowSettings::getPauseCastShortcut(), ui->btn_pause_resume,
         &DialogShortcut::shortCutKeyPauseCast},
        {getMuteShortcut(), ui->btn_mute, &DialogShortcut::shortCutKeyMute},
    };
    for (int i = 0; i < 3; ++i) {
        // No hotkey object is created here and the array entry is left untouched, so it is null
        // only because unregisterAll() cleared it.
        if (actions[i].text == kNone) {
            actions[i].button->setText(tr("NONE"));
            actions[i].button->setAccessibleDescription(tr("NONE"));
            continue;
        }
        actions[i].button->setText(actions[i].text);
        actions[i].button->setAccessibleDescription(actions[i].text);
        // The text is parsed in the platform's native notation, so stored texts must be written in
        // that form too.
        m_shortcuts[i] = new QxtGlobalShortcut(
            QKeySequence::fromString(actions[i].text, QKeySequence::NativeText), this);
        connect(m_shortcuts[i], &QxtGlobalShortcut::activated, this, actions[i].slot);
    }
}

// Runs when the editor accepts. The new text is stored first because setShortcutKey() reads
// everything back from the settings; all three hotkeys are then rebuilt, not just the changed one.
void DialogShortcut::changeShortcutKey()
{
    const QString text = m_getShortcut.resultText();
    LOG_DEBUG() << " action " << m_currentIndex << " key " << text;
    switch (m_currentIndex) {
    case 0:
        setCastShortcut(text);
        break;
    case 1:
        setPauseCastShortcut(text);
        break;
    case 2:
        setMuteShortcut(text);
        break;
    // An index outside 0..2 stores nothing; the hotkeys are still rebuilt from the unchanged
    // settings.
    default:
        break;
    }
    unregisterAll();
    setShortcutKey();
}

// Can be called repeatedly, as empty entries are skipped. The deletion is immediate, so this must
// not be reached from a hotkey's own activated signal, which would destroy the sender while it is
// still emitting.
void DialogShortcut::unregisterAll()
{
    // Taken by reference to the pointer, so that setting it to null clears the array entry and not
    // a local copy.
    for (QxtGlobalShortcut *&shortcut : m_shortcuts) {
        if (shortcut) {
            disconnect(shortcut, &QxtGlobalShortcut::activated, this, nullptr);
            delete shortcut;
            shortcut = nullptr;
        }
    }
}
