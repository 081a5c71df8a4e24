// The connected page's "Connected" badge tells the truth: a start with an
// address shows the page at once, while it still connects, and the badge
// comes only with the receiver's confirmation and its name on the page; a
// Disconnect takes it away again.

#include "tests/mainwindow/windowfixture.h"

#include "tests/support/mouseclick.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

namespace
{

class ConnectedBadgeTest : public WindowFixture
{
protected:
    bool badgeShown() { return form().widget_27->isVisibleTo(window.get()); }
    // The window's picture, to be looked at.
    void savePicture(const char *name)
    {
        const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
        QDir().mkpath(folder);
        window->grab().save(folder +
                            QStringLiteral("/connected-badge-%1.png").arg(QLatin1String(name)));
    }
};

TEST_F(ConnectedBadgeTest, ShownOnlyOnceConnectedWithItsLabels)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    window->show();
    handStartArguments(*window, {receiver.ip()});
    ASSERT_EQ(page(), form().page_connected);
    EXPECT_FALSE(badgeShown()) << "\"Connected\" before the receiver answered";
    EXPECT_TRUE(form().connectedDeviceNameLabel->text().isEmpty());
    savePicture("connecting");

    // Each step of the connection as it happens, until state 3.
    bool shownEarly = false;
    ASSERT_TRUE(waitUntil([&] {
        const bool connected = window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED);
        shownEarly = shownEarly || (!connected && badgeShown());
        return connected;
    }));
    EXPECT_FALSE(shownEarly) << "\"Connected\" before state 3";
    EXPECT_TRUE(badgeShown());
    EXPECT_EQ(form().connectedStatusLabel->text(), QStringLiteral("Connected"));
    EXPECT_EQ(form().connectedDeviceNameLabel->text(), receiver.options().name);
    EXPECT_EQ(form().connectedDeviceIpLabel->text(), receiver.ip());
    savePicture("connected");

    ASSERT_TRUE(clickWithMouse(form().connectedDisconnectButton));
    ASSERT_TRUE(waitUntil([this] { return page() != form().page_connected; }));
    EXPECT_FALSE(badgeShown());
}

} // namespace
