// Dialogs and views as a screen reader hears them, on the accessibility bus
// with real keys through XTest. The shortcut dialog: each key button by the
// action it sets with its key, Restore to Defaults reached by Tab and
// pressed by Space, and the keys a person presses in the capture dialog
// spoken. The still-picture mirror window: its key catcher named by what it
// does, and Tab leaving it for the window's buttons. About: the version
// is heard as it opens.

#include "tests/mainwindow/screenpicture.h"
#include "tests/mainwindow/screenreaderear.h"

#include "discovery/mylineedit.h"
#include "mainwindow/forms/dialogabout.h"
#include "receiverview/desktop_preview.h"
#include "settings/dialoggetshorcut.h"
#include "settings/dialogshortcut.h"
#include "tests/support/atspilistener.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/xtestclient.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

// Xlib last: its macros clash with Qt names.
#include <X11/keysym.h>

namespace
{

class HeardOnTheBus : public ::testing::Test, protected ScreenReaderEar
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
        ASSERT_NO_FATAL_FAILURE(loadEnglish());
        ASSERT_NO_FATAL_FAILURE(startListening());
    }
    void TearDown() override
    {
        printTranscriptIf(HasFailure());
        QCoreApplication::removeTranslator(&english);
    }
    // Tab until the focus is heard on `name`; that event.
    std::unique_ptr<AtSpiEvent> tabTo(const QString &name)
    {
        for (int i = 0; i < 12; ++i) {
            listener.settle();
            if (listener.lastFocus() && listener.lastFocus()->name == name) {
                return std::make_unique<AtSpiEvent>(*listener.lastFocus());
            }
            keys.tap(XK_Tab);
        }
        ADD_FAILURE() << "Tab never brought the focus to " << name.toStdString();
        return nullptr;
    }
};

} // namespace

TEST_F(HeardOnTheBus, KeysAreReadByTheirActionsAndCapturedKeysSpoken)
{
    // Not the default, so that Restore to Defaults shows what it does.
    DialogShortcut::setPauseCastShortcut(QStringLiteral("Ctrl+Q"));
    DialogShortcut dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(waitServingScreenReader([&] { return dialog.isActiveWindow(); }));

    const struct {
        const char *action;
        const char *key;
    } rows[] = {
        {"Start/Stop Sharing", "Ctrl+E"},
        {"Pause/Resume Sharing", "Ctrl+Q"},
        {"Mute", "Ctrl+Alt+M"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.action);
        const std::unique_ptr<AtSpiEvent> focus = tabTo(QLatin1String(row.action));
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->role, QStringLiteral("push button"));
        EXPECT_EQ(focus->description, QLatin1String(row.key));
    }

    // Restore to Defaults is reached by Tab and pressed by Space.
    const std::unique_ptr<AtSpiEvent> restore = tabTo(QStringLiteral("Restore to Defaults"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->role, QStringLiteral("push button"));
    EXPECT_TRUE(restore->actions.contains(QStringLiteral("press"), Qt::CaseInsensitive))
        << restore->actions.join(QLatin1Char(',')).toStdString();
    // Its focus mark, to be looked at.
    saveScreenPicture(QStringLiteral("shortcut_dialog_restore_focused"));
    keys.tap(XK_space);
    const std::unique_ptr<AtSpiEvent> pause = tabTo(QStringLiteral("Pause/Resume Sharing"));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->description, QStringLiteral("Ctrl+P"));

    // The first key button opens the capture dialog; the keys pressed
    // there are spoken.
    ASSERT_NE(tabTo(QStringLiteral("Start/Stop Sharing")), nullptr);
    keys.tap(XK_space);
    DialogGetShorCut *capture = dialog.captureDialog();
    ASSERT_TRUE(waitServingScreenReader([&] { return capture->isVisible(); }));
    capture->activateWindow();
    ASSERT_TRUE(waitServingScreenReader([&] { return capture->isActiveWindow(); }));
    EXPECT_EQ(capture->windowTitle(), QStringLiteral("Press keys to set a new shortcut"));
    listener.settle();
    listener.clear();
    keys.chord({XK_Control_L, XK_Shift_L}, XK_k);
    const std::unique_ptr<AtSpiEvent> heard = listener.waitFor([](const AtSpiEvent &e) {
        return e.type == QLatin1String("object:state-changed:showing") && e.detail1 == 1 &&
               e.role == QLatin1String("notification");
    });
    ASSERT_NE(heard, nullptr) << "the captured keys were not told";
    EXPECT_EQ(heard->name, QStringLiteral("Ctrl+Shift+K"));
    capture->reject();
    dialog.hide();
}

TEST_F(HeardOnTheBus, TheStillViewsKeyCatcherIsNamedAndTabLeavesIt)
{
    desktop_preview view;
    view.show();
    view.activateWindow();
    ASSERT_TRUE(waitServingScreenReader([&] { return view.isActiveWindow(); }));
    view.keyCatcher()->show();
    view.keyCatcher()->setFocus(Qt::OtherFocusReason);
    listener.settle();
    ASSERT_NE(listener.lastFocus(), nullptr);
    EXPECT_EQ(listener.lastFocus()->name, QStringLiteral("Keys typed here go to the receiver"));
    EXPECT_EQ(listener.lastFocus()->role, QStringLiteral("text"));

    keys.tap(XK_Tab);
    listener.settle();
    ASSERT_NE(listener.lastFocus(), nullptr);
    const QStringList buttons{QStringLiteral("Full Screen"), QStringLiteral("Toolbar")};
    EXPECT_TRUE(buttons.contains(listener.lastFocus()->name))
        << listener.lastFocus()->toString().toStdString();
    EXPECT_EQ(listener.lastFocus()->role, QStringLiteral("push button"));
    view.hide();
}

TEST_F(HeardOnTheBus, AboutIsHeardWithTheVersion)
{
    DialogAbout about;
    about.show();
    about.activateWindow();
    ASSERT_TRUE(waitServingScreenReader([&] { return about.isActiveWindow(); }));
    listener.settle();
    const AtSpiEvent *focus = listener.lastFocus();
    ASSERT_NE(focus, nullptr) << "nothing in About took the focus";
    const QString version = about.findChild<QLabel *>(QStringLiteral("label_ver"))->text();
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(focus->description.contains(version)) << focus->toString().toStdString();
    about.hide();
}
