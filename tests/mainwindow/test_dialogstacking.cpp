// The window's dialogs on a private X server with no window manager, the
// window built, handed its arguments and shown as the program does it: each
// dialog is transient for the window, lies above it in the server's stacking
// order, has the keyboard (a key typed through XTest reaches it) and stays
// above when the window is raised again. Pictures of the whole screen go to
// artefacts/mainwindow in the build folder. Also what assistive technology
// finds of the receiver rows and the casting bar, and the close marks and the
// network indicator as the forms draw them.
//
// Its own main: the test's network namespace, then a private Xvfb in it.

#include "tests/mainwindow/launchasmain.h"
#include "tests/mainwindow/screenpicture.h"
#include "tests/mainwindow/windowfixture.h"

#include "core/castsettings.h"
#include "core/startupservices.h"
#include "discovery/dialogloading.h"
#include "discovery/discovereddevice.h"
#include "discovery/oveladevicelistview.h"
#include "mainwindow/forms/mirrorbar.h"
#include "platform/windowfront.h"
#include "settings/dialogshortcut.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/fakediscoveryreceiver.h"
#include "tests/support/testrunner.h"
#include "tests/support/xtestclient.h"
#include "uikit/dialogowner.h"
#include "uikit/dialogsavefile.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef None
#undef Bool
#undef Status

#include <utility>
#include <vector>

namespace
{

QString s_display;

// The whole screen, as `import -window root` takes it.
void saveScreen(const char *name)
{
    EXPECT_FALSE(saveScreenPicture(QLatin1String(name)).isNull()) << name;
}

// The root's children, bottom to top, as the server stacks them.
std::vector<unsigned long> stackingOrder(Display *display)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        order.assign(children, children + count);
        XFree(children);
    }
    return order;
}

int stackIndex(Display *display, WId window)
{
    const std::vector<unsigned long> order = stackingOrder(display);
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == window) {
            return int(i);
        }
    }
    return -1;
}

bool isMapped(Display *display, WId window)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, Window(window), &attributes) &&
           attributes.map_state == IsViewable;
}

unsigned long transientFor(Display *display, WId window)
{
    Window owner = 0;
    XGetTransientForHint(display, Window(window), &owner);
    return owner;
}

unsigned long inputFocus(Display *display)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// Above the window and holding the keyboard, as the server sees it.
bool isOnTopWithKeys(Display *display, QWidget *dialog, QWidget *window)
{
    if (!dialog->isVisible() || !isMapped(display, dialog->winId())) {
        return false;
    }
    const int below = stackIndex(display, window->winId());
    const int above = stackIndex(display, dialog->winId());
    return below >= 0 && above > below && inputFocus(display) == dialog->winId();
}

// Every accessible node below `root` whose name is `name`.
void findByName(QAccessibleInterface *root, const QString &name,
                QList<QAccessibleInterface *> &found, int depth = 0)
{
    if (!root || depth > 40) {
        return;
    }
    if (root->text(QAccessible::Name) == name) {
        found << root;
    }
    for (int i = 0; i < root->childCount(); ++i) {
        findByName(root->child(i), name, found, depth + 1);
    }
}

QAccessibleInterface *firstByName(QObject *root, const QString &name)
{
    QList<QAccessibleInterface *> found;
    findByName(QAccessible::queryAccessibleInterface(root), name, found);
    return found.value(0);
}

class DialogStackingTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        loadLookAsMain();
    }

    // As main does it: construct, hand over the arguments, place, show and
    // bring to the front; then wait until the server shows the window.
    void launch() { ASSERT_TRUE(launchAsMain(window)); }

    void expectOwnedAndOnTop(QWidget *dialog, const char *what, QWidget *owner = nullptr)
    {
        SCOPED_TRACE(what);
        owner = owner ? owner : window.get();
        EXPECT_TRUE(waitUntil([&] { return isOnTopWithKeys(x.display(), dialog, owner); }, 5000))
            << "stack " << stackIndex(x.display(), dialog->winId()) << " over "
            << stackIndex(x.display(), owner->winId()) << ", focus " << inputFocus(x.display())
            << " dialog " << dialog->winId();
        EXPECT_EQ(transientFor(x.display(), dialog->winId()), owner->winId());
    }

    // The window raised and activated again, as a second start's "restore"
    // does it.
    void restoreWindow()
    {
        window->raise();
        window->activateWindow();
        window->showNormal();
    }

    // Clicks the middle of a widget with the pointer.
    void click(QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(widget->rect().center());
        x.moveTo(at.x(), at.y());
        x.click(1);
    }

    // Opens a dialog as a person does: the settings button, then the row of
    // the settings panel, both clicked with the pointer.
    void openFromSettings(const char *row)
    {
        SettingsMenuWidget *panel = window->settingsMenu();
        ASSERT_NE(panel, nullptr);
        click(form().btn_settings_2);
        ASSERT_TRUE(waitUntil([panel] { return panel->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        QWidget *item = panel->findChild<QWidget *>(QLatin1String(row));
        ASSERT_NE(item, nullptr) << row;
        ASSERT_TRUE(item->isVisible()) << row;
        click(item);
        ASSERT_TRUE(waitUntil([panel] { return !panel->isVisible(); }, 5000));
    }

    // Receivers answer discovery as they do on a network, each from its own
    // address: their reply datagrams reach the window's discovery socket
    // and its list. Each is sent again, half a second apart, until the
    // list holds it (the socket may still be opening when the first goes).
    bool answerDiscovery(const std::vector<std::pair<QString, QString>> &receivers)
    {
        auto *list = window->findChild<OvelaDeviceListView *>();
        if (!list) {
            ADD_FAILURE() << "no receiver list";
            return false;
        }
        QElapsedTimer sinceSent;
        const bool listed = waitUntil(
            [&] {
                bool all = true;
                const bool resend = !sinceSent.isValid() || sinceSent.elapsed() >= 500;
                for (const auto &[name, ip] : receivers) {
                    DiscoveredDevice found;
                    if (list->findDeviceByIp(ip, found) && found.name == name) {
                        continue;
                    }
                    all = false;
                    if (resend) {
                        EXPECT_TRUE(FakeDiscoveryReceiver::sendReplyFrom(
                            QHostAddress(ip), FakeDiscoveryReceiver::replyText(name.toUtf8(), 1)))
                            << ip.toStdString();
                    }
                }
                if (resend) {
                    sinceSent.start();
                }
                return all;
            },
            10000);
        EXPECT_TRUE(listed) << "the list never showed every receiver that answered";
        return listed;
    }

    XTestClient x;
};

TEST_F(DialogStackingTest, FirstStartRenameDialogComesUpOverTheWindowAndTakesTheKeys)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(x.isOpen());
    removeSettingsFiles(); // a fresh home: no client name yet
    launch();
    DialogChangeName &rename = window->changeNameDialog();
    // It waited for the window instead of opening under it.
    ASSERT_TRUE(waitUntil([&] { return rename.isVisible(); }, 5000));
    expectOwnedAndOnTop(&rename, "first start");
    saveScreen("screen-firststart");

    auto *field = rename.findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    ASSERT_NE(field, nullptr);
    const QString offered = QHostInfo::localHostName().left(13);
    EXPECT_EQ(field->text(), offered);
    x.tap(XK_End);
    x.tap(XK_k);
    EXPECT_TRUE(waitUntil([&] { return field->text() == offered + QLatin1Char('k'); }, 5000))
        << field->text().toStdString();

    // The window raised again: the dialog stays above it with the keys.
    restoreWindow();
    expectOwnedAndOnTop(&rename, "after the window is raised");
    x.tap(XK_Return);
    EXPECT_TRUE(waitUntil([&] { return !rename.isVisible(); }, 5000));
    EXPECT_EQ(CastSettings::getClientName(), offered + QLatin1Char('k'));
}

// A typed address or PIN that nothing answers: the error the window shows
// (the password dialog's retry page, or the message dialog) comes up over
// the window and takes the keys; Escape closes it.
TEST_F(DialogStackingTest, ErrorAfterAWrongAddressOrPinComesUpOverTheWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(x.isOpen());
    launch();
    ASSERT_TRUE(waitUntil(
        [this] { return page() == form().page_devices || page() == form().page_not_find_device; }));
    saveScreen("screen-nodevicepage");
    struct Case {
        const char *typed;
        std::vector<unsigned long> keys;
        const char *picture;
    } cases[] = {
        {"127.0.0.3",
         {XK_1, XK_2, XK_7, XK_period, XK_0, XK_period, XK_0, XK_period, XK_3},
         "screen-addresserror"},
        {"123456", {XK_1, XK_2, XK_3, XK_4, XK_5, XK_6}, "screen-pinerror"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit *entry = nullptr;
        for (QLineEdit *edit :
             page()->findChildren<QLineEdit *>(QStringLiteral("lineEdit_pincode"))) {
            entry = edit->isVisible() ? edit : entry;
        }
        ASSERT_NE(entry, nullptr);
        click(entry);
        ASSERT_TRUE(waitUntil([&] { return entry->hasFocus(); }, 5000));
        x.chord({XK_Control_L}, XK_a);
        x.tap(XK_BackSpace);
        for (unsigned long key : c.keys) {
            x.tap(key);
        }
        ASSERT_TRUE(waitUntil([&] { return entry->text() == QLatin1String(c.typed); }, 5000))
            << entry->text().toStdString();
        x.tap(XK_Return);

        QWidget *error = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            if (window->passwordDialog().isVisible()) {
                error = &window->passwordDialog();
            } else if (window->messageDialog() && window->messageDialog()->isVisible()) {
                error = window->messageDialog();
            }
            return error != nullptr;
        }));
        expectOwnedAndOnTop(error, c.picture);
        saveScreen(c.picture);
        x.tap(XK_Escape);
        EXPECT_TRUE(waitUntil([&] { return !error->isVisible(); }, 5000));
    }
}

// A receiver that names itself with markup offers a file: the incoming-file
// dialog runs over the window, shows the name as text, and Escape answers it.
TEST_F(DialogStackingTest, IncomingFileDialogComesUpOverTheWindowWithTheNameAsText)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(x.isOpen());
    FakeReceiver::Options options;
    options.name = QStringLiteral("<b>Room</b> <i>204</i>");
    ASSERT_TRUE(startReceiver(options));
    launch();
    ASSERT_TRUE(connectTyped());
    saveScreen("screen-connected");

    DialogSaveFile *offer = window->saveFileDialog();
    ASSERT_NE(offer, nullptr);
    bool onTop = false;
    unsigned long owner = 0;
    QString shown;
    QTimer watch;
    watch.setInterval(50);
    // The dialog runs its own loop: checked from inside it.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!onTop && isOnTopWithKeys(x.display(), offer, window.get())) {
            onTop = true;
            owner = transientFor(x.display(), offer->winId());
            shown = offer->findChild<QLabel *>(QStringLiteral("label_msg"))->text();
            saveScreen("screen-incomingfile");
            x.tap(XK_Escape);
        }
    });
    watch.start();
    receiver.moderator().pushLine(
        R"({"requestShareFile":"http://127.0.0.2:1/files/report%20final.pdf"})");
    EXPECT_TRUE(waitUntil([&] { return onTop && !offer->isVisible(); }));
    watch.stop();
    EXPECT_EQ(owner, window->winId());
    // Escaped into the rich text: seen as the characters, never as markup.
    EXPECT_TRUE(shown.contains(QLatin1String("&lt;b&gt;Room&lt;/b&gt; &lt;i&gt;204&lt;/i&gt;")))
        << shown.toStdString();
    EXPECT_FALSE(shown.contains(QLatin1String("<b>")));
    EXPECT_TRUE(waitUntil(
        [this] { return log->count(QStringLiteral("STATUS_RECEIVER_FILE time out")) == 1; }));
}

// The message dialog that the window's own code opens, the about, rename
// and shortcut dialogs from the settings panel, and the loading dialog of a
// connection under way (a receiver row's Connect, its receiver silent), each
// over the window; pictures of each. (The live preview's picture is taken
// during a real cast, by the end-to-end test.)
TEST_F(DialogStackingTest, WindowDialogsComeUpOverTheWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(x.isOpen());
    launch();
    ASSERT_TRUE(waitUntil([this] { return page() != form().page_welcome; }));

    window->showMessage(QString(), QStringLiteral("Input limit reached."));
    ASSERT_NE(window->messageDialog(), nullptr);
    expectOwnedAndOnTop(window->messageDialog(), "message");
    saveScreen("screen-message");
    window->messageDialog()->reject();

    openFromSettings("widget_about");
    expectOwnedAndOnTop(&window->aboutDialog(), "about");
    restoreWindow();
    expectOwnedAndOnTop(&window->aboutDialog(), "about, window raised");
    saveScreen("screen-about");
    window->aboutDialog().reject();

    openFromSettings("widget_device");
    expectOwnedAndOnTop(&window->changeNameDialog(), "rename");
    saveScreen("screen-rename");
    window->changeNameDialog().reject();

    // The shortcut dialog over the window, and its key capture, opened by
    // its button, over the shortcut dialog.
    openFromSettings("widget_shortcut");
    DialogShortcut &shortcuts = window->shortcutDialog();
    expectOwnedAndOnTop(&shortcuts, "shortcuts");
    auto *mute = shortcuts.findChild<QPushButton *>(QStringLiteral("btn_mute"));
    ASSERT_NE(mute, nullptr);
    click(mute);
    QDialog *capture = shortcuts.captureDialog();
    ASSERT_TRUE(waitUntil([&] { return capture->isVisible(); }, 5000));
    expectOwnedAndOnTop(capture, "key capture", &shortcuts);
    saveScreen("screen-shortcutcapture");
    capture->reject();
    shortcuts.reject();

    // A receiver that takes the connection and never answers keeps it under
    // way, and its loading dialog up, until Cancel.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.7")), 8121));
    ASSERT_TRUE(answerDiscovery({{QStringLiteral("Silent room"), QStringLiteral("127.0.0.7")}}));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    auto *connect = window->findChild<QPushButton *>(QStringLiteral("btnConnect"));
    ASSERT_NE(connect, nullptr) << "no receiver row";
    click(connect);
    DialogLoading *loading = window->loadingDialog();
    ASSERT_NE(loading, nullptr);
    ASSERT_TRUE(waitUntil([&] { return loading->isVisible(); }, 5000)) << "no loading dialog";
    expectOwnedAndOnTop(loading, "loading");
    saveScreen("screen-loading");
    auto *cancel = loading->findChild<QPushButton *>(QStringLiteral("btn_cancel_request"));
    ASSERT_NE(cancel, nullptr);
    click(cancel);
    EXPECT_TRUE(waitUntil([&] { return !loading->isVisible(); }, 5000));
    EXPECT_TRUE(waitUntil([] { return !ConnectServerHelper::instance()->isBusy(); }));
}

// Close marks as the forms draw them: a square of the design's cell, not a
// flattened button.
TEST_F(DialogStackingTest, CloseMarksAreSquaresOfTheirCell)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    DialogAbout about;
    DialogChangeName rename;
    DialogShortcut shortcuts;
    for (QDialog *dialog : {static_cast<QDialog *>(&about), static_cast<QDialog *>(&rename),
                            static_cast<QDialog *>(&shortcuts)}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 5000));
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("btn_close"));
        ASSERT_NE(close, nullptr);
        EXPECT_NEAR(close->width(), 26, 1) << close->height();
        EXPECT_NEAR(close->height(), 26, 3);
        dialog->hide();
    }
}

// The bottom bar's dot is red while the bar says "network error" (the
// test's namespace has no network the bearer could report), not the form's
// green.
TEST_F(DialogStackingTest, NetworkErrorShowsARedDot)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    for (bool withAddress : {true, false}) {
        SCOPED_TRACE(withAddress);
        if (!withAddress) {
            HardInfoManager::setAdapterTableSource(
                []() -> std::optional<AdapterTable> { return AdapterTable{}; });
        }
        window->checkNetwork();
        EXPECT_EQ(form().bottomNetworkLabel->text(), QStringLiteral("network error"));
        const QString style = form().bottomNetworkStatusDotLabel->styleSheet();
        EXPECT_TRUE(style.contains(QLatin1String("RedEllipse.png"))) << style.toStdString();
        EXPECT_FALSE(style.contains(QLatin1String("GreenEllipse.png")));
    }
}

// What assistive technology finds, walking down from the window: each
// receiver row under its whole name with its name, address and Connect
// button, and a press of that button connects; and the casting bar's items
// under their captions.
TEST_F(DialogStackingTest, AccessibleTreeNamesReceiverRowsAndBarItems)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(x.isOpen());
    launch();
    const QString longName = QStringLiteral("Conference room on the third floor, east wing");
    ASSERT_TRUE(answerDiscovery({{longName, QStringLiteral("127.0.0.5")},
                                 {QStringLiteral("Room 2"), QStringLiteral("127.0.0.6")}}));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
    saveScreen("screen-devicepage");

    for (const QString &name : {longName, QStringLiteral("Room 2")}) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface *row = firstByName(window.get(), name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        ASSERT_NE(row->parent(), nullptr);
        EXPECT_EQ(row->parent()->role(), QAccessible::List);
        EXPECT_GE(row->parent()->indexOfChild(row), 0);
        const QString address = row->text(QAccessible::Description);
        QList<QAccessibleInterface *> inside;
        findByName(row, name, inside);
        EXPECT_GE(inside.size(), 2); // the row and its name label
        inside.clear();
        findByName(row, address, inside);
        EXPECT_EQ(inside.size(), 1);
        inside.clear();
        findByName(row, QStringLiteral("Connect"), inside);
        ASSERT_EQ(inside.size(), 1);
        EXPECT_EQ(inside.at(0)->role(), QAccessible::Button);
    }

    // Pressing Connect through the accessible action starts the connection.
    QList<QAccessibleInterface *> buttons;
    findByName(firstByName(window.get(), QStringLiteral("Room 2")), QStringLiteral("Connect"),
               buttons);
    ASSERT_EQ(buttons.size(), 1);
    ASSERT_NE(buttons.at(0)->actionInterface(), nullptr);
    buttons.at(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(waitUntil([this] { return log->count(QStringLiteral("127.0.0.6")) > 0; }));
    // The attempt runs on the process-wide connection helper: it ends here,
    // or the next case's window would come up into it.
    ConnectServerHelper::instance()->cancelConnectEvent();
    EXPECT_TRUE(waitUntil([] { return !ConnectServerHelper::instance()->isBusy(); }));

    MirrorBar bar;
    bar.setPausedState(false);
    bar.setElapsedTime(QStringLiteral("00:42"));
    for (const char *item : {"Stop", "Pause", "Source", "Full Screen", "Share Audio", "00:42"}) {
        EXPECT_NE(firstByName(&bar, QLatin1String(item)), nullptr) << item;
    }
    bar.setPausedState(true);
    bar.setFullScreenState(true);
    for (const char *item : {"Paused", "Exit Full Screen"}) {
        EXPECT_NE(firstByName(&bar, QLatin1String(item)), nullptr) << item;
    }
}

} // namespace

int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
