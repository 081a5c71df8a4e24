// A modal dialog shown and hidden again within moments while the window
// manager is held back (a busy manager answers nothing for a while), under
// each reparenting manager: once the manager has caught up, the dialog is
// not on the server's screen and the manager does not keep it; its parent,
// activated, has the keyboard.

#include "platform/hiddenwindowguard.h"

#include "platform/windowfront.h"
#include "tests/support/paramname.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/waituntil.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/programwindow.h"

#include <memory>
#include <string>

namespace
{

class HiddenWindowGuardTest : public ::testing::TestWithParam<PrivateWindowManager::Kind>
{
protected:
    void SetUp() override
    {
        x.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(x);
        QString why;
        ASSERT_TRUE(manager.start(GetParam(), &why)) << why.toStdString();
    }
    void TearDown() override { manager.stop(); }

    std::unique_ptr<Display, DisplayCloser> x;
    PrivateWindowManager manager;
};

TEST_P(HiddenWindowGuardTest, ADialogHiddenBeforeTheManagerMappedItStaysWithdrawn)
{
    HiddenWindowGuard guard;
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("parent"));
    parent.setGeometry(100, 100, 800, 500);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent, 10000));
    QDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("a wait that ended at once"));
    dialog.setModal(true);
    dialog.resize(320, 220);

    manager.holdBack(true);
    dialog.show();
    QCoreApplication::processEvents();
    QTest::qWait(20);
    dialog.hide();
    QCoreApplication::processEvents();
    QTest::qWait(200);
    manager.holdBack(false);

    // The manager catches up: whatever it maps meanwhile is taken back.
    const unsigned long id = dialog.winId();
    QTest::qWait(1500);
    EXPECT_TRUE(
        waitUntil([&] { return !isViewable(x.get(), id) && wmStateOf(x.get(), id) != 1; }, 5000))
        << "the hidden dialog is on the server's screen: viewable " << isViewable(x.get(), id)
        << ", WM_STATE " << wmStateOf(x.get(), id) << " (" << guard.withdrawals() << " withdrawn)";

    // Activated, as a stop's bring-back does it: the parent has the keys.
    bringWindowToFront(parent.winId(), false);
    EXPECT_TRUE(waitUntil([&] { return hasKeyboard(x.get(), parent.winId()); }, 5000))
        << "the keyboard is not in the parent";
    EXPECT_FALSE(hasKeyboard(x.get(), id));
}

INSTANTIATE_TEST_SUITE_P(Desktops, HiddenWindowGuardTest,
                         ::testing::ValuesIn(PrivateWindowManager::desktops()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

} // namespace
