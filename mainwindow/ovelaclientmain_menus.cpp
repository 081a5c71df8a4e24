// The main window's tray icon, its menus and actions, the settings panel and
// the invitation popup, the rename dialog, the language choice and the
// title-bar buttons.

#include "mainwindow/ovelaclientmain.h"

#include "core/inputsettings.h"
#include "core/loghub.h"
#include "core/startupservices.h"
#include "mainwindow/keyboardowner.h"
#include "receiverview/desktop_preview_control.h"
#include "session/audioutils.h"
#include "session/capturechoice.h"
#include "settings/settingsmenuwidget.h"
#include "ui_ovelaclientmain.h"

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QMenu>
#include <QPushButton>

namespace
{

// Builds the window's actions and menus once, ticks them from the stored settings, and answers
// clicks in the settings panel, the tray and the title bar. The panel reports an integer code, and
// the dispatcher activates the matching action, so a panel row runs the same handler as the action
// itself. Exclusive groups keep one choice ticked, while the triggered handlers store the new
// choice. Showing, hiding and minimising the window go through mKeyboardOwner or mPreviewControl.
// Those pointers and mSettingsMenu are tested before use in the event handlers, whereas initMenus
// must have run before the actions are activated.
struct LanguageEntry {
    const char *key;
    const char *code;
};

// Table order is menu order. The texts are marked in the OvelaClientMain context because
// initLanguageMenu looks them up with this class's tr(); another context would leave them
// untranslated. The codes are what setLanguage receives and what checkCurrentLanguage compares
// with the stored setting, so after renaming a code an older saved choice would match no entry.
const LanguageEntry kLanguages[] = {
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_system_default"), "system"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_chinese"), "zh"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_english"), "en"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_traditional_chinese"), "tw"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_russian"), "ru"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_japanese"), "ja"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_vietnamese"), "vi"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_polish"), "pl"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_portuguese"), "pt"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_french"), "fr"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_spanish"), "es"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_indonesian"), "id"},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "str_language_korean"), "ko"},
};

struct ShortcutEntry {
    const char *key;
    // The number handed to setDesktopShortcut, independent of the position in the menu: "TV
    // Mirror" is third in the table but stores 4. Reordering the table is harmless; renumbering
    // changes the meaning of settings already saved.
    int stored;
    const char *toolTip;
};

// In menu order.
const ShortcutEntry kShortcuts[] = {
    {QT_TRANSLATE_NOOP("OvelaClientMain", "DIZU Activation"), 0,
     QT_TRANSLATE_NOOP("OvelaClientMain", "Add a desktop shortcut for quick DIZU activation")},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "Share Screen"), 1,
     QT_TRANSLATE_NOOP("OvelaClientMain",
                       "Add a desktop shortcut for instant primary screen sharing")},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "TV Mirror"), 4,
     QT_TRANSLATE_NOOP("OvelaClientMain", "Add a desktop shortcut for  TV Mirror")},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "Share Extended Screen"), 2,
     QT_TRANSLATE_NOOP("OvelaClientMain", "Add a desktop shortcut for sharing extended screen")},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "Share Application"), 3,
     QT_TRANSLATE_NOOP("OvelaClientMain",
                       "Add a desktop shortcut for sharing specific application windows")},
    {QT_TRANSLATE_NOOP("OvelaClientMain", "Lossless File Sharing"), 5,
     QT_TRANSLATE_NOOP("OvelaClientMain", "Add a desktop shortcut for quick file sharing")},
};

// The entry ticked when the stored number is 1 or is not one the table knows.
constexpr int kShareScreenShortcut = 1;
// The panel keeps itself open for presses this close around it.
constexpr int kPanelHitMargin = 8;

// Call it before the menu is first shown, because changing window flags hides a visible widget.
// The frameless flag is also what lets the translucent background work on Windows.
void makePopup(QMenu *menu)
{
    menu->setWindowFlags(menu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
}

// The size is cut to whole pixels, not rounded: 14 at a scale of 1.25 is 17.5 and becomes 17.
void setPixelFont(QWidget *widget, double pixels)
{
    QFont font = widget->font();
    font.setPixelSize(int(pixels));
    font.setWeight(QFont::Normal);
    widget->setFont(font);
}

// Shown once off the screen, so that its first real showing is fast.
void showOnceInvisibly(QWidget *widget)
{
    // With this attribute show() does the layout and polishing work without anything appearing. It
    // has to be cleared again after hide(), or every later showing would be invisible too.
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    widget->show();
    widget->hide();
    widget->setAttribute(Qt::WA_DontShowOnScreen, false);
}

// The parent matters beyond ownership: a QAction whose parent is a QActionGroup joins that group
// by itself. The encode actions rely on this, while the invitation actions have the window as
// parent and are added to their group by hand.
QAction *checkableAction(const QString &text, const char *name, QObject *parent)
{
    auto *action = new QAction(text, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    return action;
}

} // namespace

// Meant to run once, since each call would create a new set of actions, menus and a second tray
// icon. The order counts: the actions must exist before the menus that hold them, initEncodeMenu
// must come before the font is set on mEncodeMenu, and the settings panel must exist before
// signals are connected to it.
void OvelaClientMain::initMenus()
{
    // 1
    mInviteGroup = new QActionGroup(this);
    mInviteGroup->setExclusive(true);
    mAutoAcceptAction = checkableAction(QStringLiteral("Auto-Always"), "mAutoAcceptAction", this);
    mNotifyAction = checkableAction(QStringLiteral("Notify Me"), "mNotifyAction", this);
    mInviteGroup->addAction(mAutoAcceptAction);
    mInviteGroup->addAction(mNotifyAction);
    connect(mAutoAcceptAction, &QAction::triggered, this, &OvelaClientMain::inviteCastAcceptEvent);
    connect(mNotifyAction, &QAction::triggered, this, &OvelaClientMain::inviteCastNeedAuthEvent);

    // 2
    mVirtualSoundAction = checkableAction(tr("str_virtual_sound"), "mVirtualSoundAction", this);
    // Ticking by setChecked emits toggled but not triggered, so showing the stored state here does
    // not run enableVirtualSound. The same holds for the other actions ticked during set-up.
    mVirtualSoundAction->setChecked(isVirtualAudioEnabled() == 1);
    connect(mVirtualSoundAction, &QAction::triggered, this, &OvelaClientMain::enableVirtualSound);

    // 3
    if (!isWin8OrLater()) {
        setVirtualAudioEnable(0);
    }

    // 4
    InputSettings::loadTouchAble();

    // 5
    mTouchBackAction = checkableAction(tr("str_touch_back"), "mTouchBackAction", this);
    mTouchBackAction->setChecked(getTouchBackEnable() == 1);
    connect(mTouchBackAction, &QAction::triggered, this, &OvelaClientMain::enableTouchBack);

    // 6
    if (getInvateCastAutoAccept() == 1) {
        // Only a stored 1 ticks automatic acceptance here; any other value ticks the notify entry.
        // Both are in an exclusive group, so ticking one clears the other.
        mAutoAcceptAction->setChecked(true);
    } else {
        mNotifyAction->setChecked(true);
    }

    // 7
    mInviteCastMenu = new QMenu(this);
    mInviteCastMenu->setObjectName(QStringLiteral("mInviteCastMenu"));
    mInviteCastMenu->addAction(mAutoAcceptAction);
    mInviteCastMenu->addAction(mNotifyAction);

    // 8
    initLanguageMenu();

    // 9
    initShortcutMenu();

    // 10
    initEncodeMenu();

    // 11
    makePopup(mInviteCastMenu);

    // 12
    const auto plainAction = [this](const QString &text, const char *name) {
        auto *action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    mDeviceNameAction = plainAction(tr("device_name"), "mDeviceNameAction");
    mShortcutAction = plainAction(tr("shortCut"), "mShortcutAction");
    mAboutAction = plainAction(tr("about"), "mAboutAction");
    mOpenAction = plainAction(tr("open"), "mOpenAction");
    mExitAction = plainAction(tr("exit"), "mExitAction");
    mGetLogAction = plainAction(tr("GetLog"), "mGetLogAction");
    connect(mExitAction, &QAction::triggered, this, &OvelaClientMain::exitApp);
    connect(mOpenAction, &QAction::triggered, this, &OvelaClientMain::restoreMainWindow);
    connect(mDeviceNameAction, &QAction::triggered, this, &OvelaClientMain::showChangeNameDialog);
    connect(mAboutAction, &QAction::triggered, this, &OvelaClientMain::showAboutDialog);
    connect(mGetLogAction, &QAction::triggered, this, &OvelaClientMain::showLogDir);
    connect(mShortcutAction, &QAction::triggered, this, &OvelaClientMain::shortCutSetting);

    // 13
    setPixelFont(mEncodeMenu, 14 * mUiScale);
    setPixelFont(mInviteCastMenu, 14 * mUiScale);

    // 14
    mSettingsMenu = new SettingsMenuWidget(this);
    showOnceInvisibly(mSettingsMenu);
    connect(mSettingsMenu, &SettingsMenuWidget::signalMenuActionTriggered, this,
            &OvelaClientMain::onSettingsMenuActionTriggered);
    // Slots run in the order they were connected, so for these actions the panel refreshes after
    // the handlers connected earlier have dealt with the click. Connecting the refresh first would
    // let the panel read the state from before the change.
    for (QAction *action : {mAutoAcceptAction, mNotifyAction, mVirtualSoundAction}) {
        connect(action, &QAction::triggered, mSettingsMenu, &SettingsMenuWidget::refreshState);
    }
    connect(&mChangeNameDialog, &DialogChangeName::signalNameChange, mSettingsMenu,
            &SettingsMenuWidget::refreshState);

    // 15
    mTrayMenu = new QMenu(this);
    mTrayMenu->setObjectName(QStringLiteral("mTrayMenu"));
    mTrayMenu->addAction(mOpenAction);
    mTrayMenu->addSeparator();
    mTrayMenu->addAction(mExitAction);
    // The flags are set here instead of through makePopup because this menu does not ask for the
    // drop shadow to be removed.
    mTrayMenu->setWindowFlags(mTrayMenu->windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
    mTrayMenu->setAttribute(Qt::WA_TranslucentBackground);

    // 16
    mTrayIcon = new QSystemTrayIcon(this);
    // The tray icon does not take ownership of its context menu; the menu lives as long as the
    // window, which is its parent.
    mTrayIcon->setContextMenu(mTrayMenu);
    mTrayIcon->setToolTip(tr("Ovela Client"));
    mTrayIcon->setIcon(QIcon(QStringLiteral(":/Norvane/res/Norvane/Icon.png")));
    mTrayIcon->setVisible(true);
    connect(mTrayIcon, &QSystemTrayIcon::activated, this,
            &OvelaClientMain::systemTrayIconActivated);
}

void OvelaClientMain::initShortcutMenu()
{
    mShortcutGroup = new QActionGroup(this);
    mShortcutGroup->setExclusive(true);
    mShortcutMenu = new QMenu(this);
    mShortcutMenu->setObjectName(QStringLiteral("mShortcutMenu"));
    const int storedShortcut = getDesktopShortcut();
    bool first = true;
    for (const ShortcutEntry &entry : kShortcuts) {
        if (!first) {
            mShortcutMenu->addSeparator();
        }
        first = false;
        auto *action = new QAction(tr(entry.key), this);
        action->setCheckable(true);
        action->setToolTip(tr(entry.toolTip));
        action->setData(entry.stored);
        mShortcutGroup->addAction(action);
        mShortcutMenu->addAction(action);
        // Accepts 0 and 2 to 5. The value 1 fails this test but falls back to 1 anyway, so a
        // stored 4 ticks "TV Mirror", while a stored 1 or 9 ticks "Share Screen". One entry
        // therefore ends up ticked whatever is stored.
        const bool known = storedShortcut == 0 || (storedShortcut >= 2 && storedShortcut <= 5);
        const int checkedKind = known ? storedShortcut : kShareScreenShortcut;
        action->setChecked(entry.stored == checkedKind);
        const int stored = entry.stored;
        connect(action, &QAction::triggered, this, [stored] { setDesktopShortcut(stored); });
    }
    makePopup(mShortcutMenu);
    showOnceInvisibly(mShortcutMenu);
    // QMenu does not show the tool tips of its actions unless told to.
    mShortcutMenu->setToolTipsVisible(true);
    setPixelFont(mShortcutMenu, 13 * mUiScale);
}

void OvelaClientMain::initEncodeMenu()
{
    mEncodeGroup = new QActionGroup(this);
    mEncodeGroup->setExclusive(true);
    // Passing the group as parent is what makes the two encode actions exclusive; there is no
    // separate addAction call on the group.
    mSoftwareEncodeAction =
        checkableAction(tr("software Encode"), "mSoftwareEncodeAction", mEncodeGroup);
    mHardwareEncodeAction =
        checkableAction(tr("hardware Encode"), "mHardwareEncodeAction", mEncodeGroup);
    // Only a result of 1 ticks hardware encoding; anything else shows software encoding.
    if (CaptureChoice::isHardwareEncodeEnabled() == 1) {
        mHardwareEncodeAction->setChecked(true);
    } else {
        mSoftwareEncodeAction->setChecked(true);
    }
    mEncodeMenu = new QMenu(tr("Encode"), this);
    mEncodeMenu->setObjectName(QStringLiteral("mEncodeMenu"));
    mEncodeMenu->addAction(mSoftwareEncodeAction);
    mEncodeMenu->addSeparator();
    mEncodeMenu->addAction(mHardwareEncodeAction);
    makePopup(mEncodeMenu);
    connect(mSoftwareEncodeAction, &QAction::triggered, this, [] { setHardwareEncode(0); });
    connect(mHardwareEncodeAction, &QAction::triggered, this, [] { setHardwareEncode(1); });
}

void OvelaClientMain::initLanguageMenu()
{
    mLanguageGroup = new QActionGroup(this);
    mLanguageGroup->setExclusive(true);
    mLanguageMenu = new QMenu(this);
    mLanguageMenu->setObjectName(QStringLiteral("LanguageContent"));
    mLanguageMenu->setTitle(tr("str_language"));
    mLanguageMenu->menuAction()->setEnabled(true);
    for (const LanguageEntry &entry : kLanguages) {
        // The group as parent also enrols the action, so checkCurrentLanguage finds it through
        // mLanguageGroup->actions().
        auto *action = new QAction(tr(entry.key), mLanguageGroup);
        action->setCheckable(true);
        action->setData(QString::fromLatin1(entry.code));
        connect(action, &QAction::triggered, this, &OvelaClientMain::onLanguageTriggered);
        mLanguageMenu->addAction(action);
    }
    checkCurrentLanguage();
}

// Ticks the entry whose code equals the stored setting. If no code matches, the ticks stay as they
// were, which means none at all right after the menu is built.
void OvelaClientMain::checkCurrentLanguage()
{
    if (!mLanguageGroup) {
        return;
    }
    const QString stored = getLanguageSetting();
    for (QAction *action : mLanguageGroup->actions()) {
        if (action->data().toString() == stored) {
            action->setChecked(true);
            return;
        }
    }
}

void OvelaClientMain::onLanguageTriggered()
{
    // sender() is valid only while a signal is calling this slot, so a direct call gives null and
    // returns. The membership test then turns away any action that is not a language entry, whose
    // data would not be a language code.
    auto *action = qobject_cast<QAction *>(sender());
    if (!action || !mLanguageGroup || !mLanguageGroup->actions().contains(action)) {
        return;
    }
    // The choice must be stored before the restart, because the new run reads it at start-up.
    // Picking the language already ticked comes through here as well, since an exclusive group
    // still emits triggered for its checked action.
    setLanguage(action->data().toString());
    action->setChecked(true);
    // The translation is chosen at start-up only.
    restartApplication();
}

void OvelaClientMain::onSettingsMenuActionTriggered(int action)
{
    if (!mSettingsMenu) {
        return;
    }
    switch (action) {
    case SettingsMenuWidget::Close:
        mSettingsMenu->hidePanel();
        break;
    case SettingsMenuWidget::DeviceName:
        // The panel is hidden before the action runs, so that it is out of the way when the dialog
        // opens.
        mSettingsMenu->hidePanel();
        mDeviceNameAction->activate(QAction::Trigger);
        break;
    case SettingsMenuWidget::Invitations: {
        // The setting is read again at each opening, so the tick follows the stored mode even if
        // it was changed elsewhere.
        if (getInvateCastAutoAccept() != 0) {
            mAutoAcceptAction->setChecked(true);
        } else {
            mNotifyAction->setChecked(true);
        }
        // The font has to be set before sizeHint() is read below, because the menu's width depends
        // on it.
        setPixelFont(mInviteCastMenu, 14 * mUiScale);
        QWidget *row = mSettingsMenu->invitationRow();
        if (row) {
            // Lines up the right edges and hangs the menu from the bottom of the row. With a row
            // 300 wide and 40 high and a menu 180 wide, the corner is (120, 40) in the row's
            // coordinates.
            const QPoint corner(row->width() - mInviteCastMenu->sizeHint().width(), row->height());
            mInviteCastMenu->popup(row->mapToGlobal(corner));
            // The mode in force highlighted, as a keyboard opens a menu: a
            // popup with no current item gives a screen reader nothing to
            // say, and the person would not know the menu had opened.
            mInviteCastMenu->setActiveAction(mInviteGroup->checkedAction());
        }
        break;
    }
    case SettingsMenuWidget::ShortcutKeys:
        mSettingsMenu->hidePanel();
        mShortcutAction->activate(QAction::Trigger);
        break;
    case SettingsMenuWidget::VirtualSound:
        // Activating a checkable action flips its tick and runs its handlers before returning, so
        // the refresh that follows sees the outcome. The panel stays open for this row.
        mVirtualSoundAction->activate(QAction::Trigger);
        mSettingsMenu->refreshState();
        break;
    case SettingsMenuWidget::Logs:
        mSettingsMenu->hidePanel();
        mGetLogAction->activate(QAction::Trigger);
        break;
    case SettingsMenuWidget::About:
        mSettingsMenu->hidePanel();
        mAboutAction->activate(QAction::Trigger);
        break;
    default:
        break;
    }
}

void OvelaClientMain::showSettingsPanel(QWidget *anchor)
{
    if (!anchor || !mSettingsMenu) {
        return;
    }
    // A second click on the button closes the panel, so the call works as a toggle.
    if (mSettingsMenu->isVisible()) {
        mSettingsMenu->hidePanel();
        return;
    }
    mSettingsMenu->refreshState();
    // Puts the panel above the anchor with the right edges level. For an anchor 40 wide, a panel
    // of 240 by 300 and a scale of 1, the corner is (-200, -305), leaving a gap of 5 pixels that
    // grows with the scale.
    const QPoint corner(anchor->width() - mSettingsMenu->width(),
                        int(-mSettingsMenu->height() - 5 * mUiScale));
    mSettingsMenu->move(anchor->mapToGlobal(corner));
    mSettingsMenu->showPanel();
}

void OvelaClientMain::on_btn_settings_2_clicked()
{
    if (ui) {
        showSettingsPanel(ui->btn_settings_2);
    }
}

void OvelaClientMain::showAboutDialog()
{
    LOG_DEBUG() << "click to open about diaglog.";
    mAboutDialog.move(getCenterPos(&mAboutDialog));
    // Modality must be set before show() to take effect. show() returns at once, so the caller
    // goes on running while the dialog is open.
    mAboutDialog.setModal(true);
    mAboutDialog.show();
}

void OvelaClientMain::shortCutSetting()
{
    LOG_DEBUG() << "Opening shortcut settings dialog";
    mShortcutDialog.move(getCenterPos(&mShortcutDialog));
    // The same dialog object serves each opening, so its contents are updated before it is shown.
    mShortcutDialog.updateUi();
    mShortcutDialog.setModal(true);
    mShortcutDialog.show();
}

void OvelaClientMain::restoreMainWindow()
{
    if (!mPreviewControl) {
        return;
    }
    // While a preview is running, the preview control is restored in place of the main window;
    // otherwise the keyboard owner brings the window back.
    if (mPreviewControl->isPreviewing()) {
        mPreviewControl->showNormal();
    } else if (mKeyboardOwner) {
        mKeyboardOwner->bringBack();
    }
}

void OvelaClientMain::bringBackWithKeyboard()
{
    if (mKeyboardOwner) {
        mKeyboardOwner->bringBack();
    }
}

void OvelaClientMain::systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!mKeyboardOwner) {
        return;
    }
    // A single click toggles between the window and the tray. A double click only ever brings a
    // hidden window back and leaves a visible one alone.
    if (reason == QSystemTrayIcon::Trigger) {
        if (isHidden()) {
            mKeyboardOwner->bringBack();
        } else {
            mKeyboardOwner->hideToTray();
        }
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        if (isHidden()) {
            mKeyboardOwner->bringBack();
        }
    }
}

void OvelaClientMain::on_btn_close_clicked()
{
    exitApp();
}

void OvelaClientMain::on_btn_min_clicked()
{
    if (mKeyboardOwner) {
        mKeyboardOwner->minimise();
    }
}

// Takes screen coordinates and closes the panel for presses outside it. With a panel 240 wide,
// local x from -8 to 247 counts as inside; a press at 248 closes it.
void OvelaClientMain::mousePressSlot(int x, int y)
{
    if (!mSettingsMenu) {
        return;
    }
    QWidget *panel = mSettingsMenu->panelWidget();
    if (panel && !panel->isHidden()) {
        const QPoint local = panel->mapFromGlobal(QPoint(x, y));
        const QRect grown = panel->rect().adjusted(-kPanelHitMargin, -kPanelHitMargin,
                                                   kPanelHitMargin, kPanelHitMargin);
        if (grown.contains(local)) {
            return;
        }
    }
    // Also reached when the panel is missing or already hidden, so hidePanel has to cope with
    // being called with nothing open.
    mSettingsMenu->hidePanel();
}

// The rename dialog, as the tray menu's device name entry and the edit mark
// of the live-preview page open it.
void OvelaClientMain::showChangeNameDialog()
{
    LOG_DEBUG() << "Opening change client name dialog";
    mChangeNameDialog.move(getCenterPos(&mChangeNameDialog));
    // Loads the name at each opening, because the dialog object is reused and could still hold
    // text from the last time.
    mChangeNameDialog.loadName();
    mChangeNameDialog.setModal(true);
    mChangeNameDialog.show();
}
