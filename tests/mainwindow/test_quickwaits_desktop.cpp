// Waits that end at once, with the window manager held back for a moment
// (a busy manager answers nothing for a while), under each reparenting
// manager of people's desktops: a connect that the receiver answers within
// milliseconds and an update check that ends at once show no dialog (none
// before the wait has lasted half a second, where a busy machine makes it
// last), none is left on the server's screen once the manager has caught
// up, and the main window, brought to the front as a stop brings it, has
// the keyboard and moves its focus on Tab.

#include "tests/support/paramname.h"
#include "tests/support/showcounter.h"

#include "connection/connectserverhelper.h"
#include "core/settingsfiles.h"
#include "discovery/dialogloading.h"
#include "uikit/showafterwait.h"

#include <QApplication>
#include <QEvent>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

enum class Wait { Connect, UpdateCheck };

struct QuickWaitCase {
    PrivateWindowManager::Kind manager;
    Wait wait;
};

class QuickWaitsDesktopTest : public DesktopWindowFixture,
                              public ::testing::WithParamInterface<QuickWaitCase>
{
protected:
    PrivateWindowManager::Kind managerKind() const override { return GetParam().manager; }
};

TEST_P(QuickWaitsDesktopTest, AWaitThatEndsAtOnceLeavesNoDialogAndTheKeysInTheWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    const QuickWaitCase &c = GetParam();
    ASSERT_TRUE(startReceiver());
    ASSERT_TRUE(startSession());
    build();
    window->move(0, 0);
    window->show();
    bringWindowToFront(window->winId(), false);
    ASSERT_TRUE(waitUntil([&] { return hasKeyboard(display, window->winId()); }, 10000))
        << "the window did not come up with the keyboard";
    DialogLoading *loading = window->loadingDialog();
    ASSERT_NE(loading, nullptr);
    ShowCounter shown;
    loading->installEventFilter(&shown);
    if (c.wait == Wait::UpdateCheck) {
        // No update address: the check answers at once with its error.
        SettingsFiles::writeSetting(QStringLiteral("update_endpoint"), QString());
    }

    manager.holdBack(true);
    shown.clock.start();
    if (c.wait == Wait::Connect) {
        ASSERT_TRUE(connectTyped());
    } else {
        window->checkUpdateEvent();
        ASSERT_TRUE(waitUntil([this] {
            return shownMessage() == QStringLiteral("The current update is network error!");
        }));
    }
    EXPECT_TRUE(shown.shows == 0 || shown.firstShowMs >= ShowAfterWait::kWaitMs)
        << "a dialog showed " << shown.firstShowMs << " ms into the wait";
    EXPECT_FALSE(loading->isShownOrDue());
    QTest::qWait(300);
    manager.holdBack(false);
    if (c.wait == Wait::UpdateCheck) {
        // The message that answers the check, closed as a person does.
        ASSERT_TRUE(waitUntil([&] { return window->messageDialog()->isActiveWindow(); }, 10000));
        x.tap(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !window->messageDialog()->isVisible(); }));
    }

    // The manager has caught up: nothing of the wait is on the screen.
    QTest::qWait(1500);
    const unsigned long id = loading->winId();
    EXPECT_FALSE(isViewable(display, id)) << "the connecting dialog is on the server's screen";
    EXPECT_NE(wmStateOf(display, id), 1) << "the manager keeps the connecting dialog";

    // Brought to the front as a stop brings it: the keys go to the window.
    bringWindowToFront(window->winId(), false);
    ASSERT_TRUE(waitUntil([&] { return hasKeyboard(display, window->winId()); }, 5000))
        << "the keyboard is not in the window";
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    QWidget *before = QApplication::focusWidget();
    x.tap(XK_Tab);
    EXPECT_TRUE(waitUntil([&] {
        const QWidget *now = QApplication::focusWidget();
        return now && now != before && now->window() == window.get();
    })) << "Tab did not move the focus in the window";
}

std::vector<QuickWaitCase> quickWaitCases()
{
    std::vector<QuickWaitCase> cases;
    for (PrivateWindowManager::Kind kind : PrivateWindowManager::desktops()) {
        cases.push_back({kind, Wait::Connect});
        cases.push_back({kind, Wait::UpdateCheck});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Desktops, QuickWaitsDesktopTest, ::testing::ValuesIn(quickWaitCases()),
                         [](const ::testing::TestParamInfo<QuickWaitCase> &info) {
                             return paramName(info.index,
                                              PrivateWindowManager::name(info.param.manager) +
                                                  (info.param.wait == Wait::Connect
                                                       ? "_connect"
                                                       : "_update_check"));
                         });

} // namespace
