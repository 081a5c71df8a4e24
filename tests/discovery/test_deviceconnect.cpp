// The device page's panels drive the real connection coordinator against a
// fake receiver's text channel (TCP 8121), inside the test process's own
// network namespace, where every 127.0.0.N is free.

#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"
#include "discovery/dialogloading.h"
#include "discovery/mylineedit.h"
#include "discovery/oveladevicelistview.h"
#include "tests/support/faketextchannelreceiver.h"
#include "tests/support/mouseclick.h"
#include "tests/support/netnamespace.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

constexpr int kWaitMs = 10000;

// Makes the widget's window the active one, since a field reports hasFocus() only inside the
// active window. The function returns void because ASSERT_TRUE needs that.
void showActive(QWidget &widget)
{
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// The helper is one instance shared by the whole process, while the spies are made anew for each
// test and so count from zero. Whatever a test leaves running in the helper would show up in the
// next test's spies, hence the clean-up on both ends.
class PanelConnect : public ::testing::Test
{
protected:
    PanelConnect()
        : helper(ConnectServerHelper::instance()),
          device(helper, &ConnectServerHelper::connect_device_signal),
          connecting(helper, &ConnectServerHelper::connecttingSignal),
          finished(helper, &ConnectServerHelper::connectFinishSignal)
    {
    }

    void SetUp() override
    {
        ScreenMetrics::setOverride(QRect(0, 0, 1920, 1080));
        // Failures counted in an earlier test would otherwise carry over through the shared
        // helper.
        helper->resetConnectFailedCount();
    }

    void TearDown() override
    {
        // An attempt may still be running when a test ends or fails early. It is cancelled and
        // waited for here, while the fake receiver still exists, as the fixture's members are
        // destroyed only after TearDown.
        helper->cancelConnectEvent();
        EXPECT_TRUE(waitUntil([this] { return !helper->isBusy(); }));
        ScreenMetrics::clearOverride();
    }

    // Starts a receiver on its own loopback address and keeps it in the fixture. A second call
    // would replace the first receiver and leave the earlier reference dangling.
    FakeTextChannelReceiver &startFake(const char *address)
    {
        m_fake = std::make_unique<FakeTextChannelReceiver>(QHostAddress(QLatin1String(address)));
        EXPECT_TRUE(m_fake->start()) << m_fake->errorString().toStdString();
        return *m_fake;
    }

    // True as soon as any finish has been recorded since the spy was last cleared, so a test with
    // a second attempt must clear the spy first.
    bool waitForFinish()
    {
        return waitUntil([this] { return finished.count() > 0; });
    }

    // Must stay declared ahead of the spies: members are initialised in this order, and each spy
    // is built from this pointer.
    ConnectServerHelper *helper;
    QSignalSpy device;
    QSignalSpy connecting;
    QSignalSpy finished;
    std::unique_ptr<FakeTextChannelReceiver> m_fake;
};

TEST_F(PanelConnect, ConnectClickReachesTheReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeTextChannelReceiver &fake = startFake("127.0.0.5");
    DevicesWidget panel;
    panel.show();
    DiscoveredDeviceList batch{
        {QStringLiteral("Fake Receiver"), QStringLiteral("127.0.0.5"), QStringLiteral("0x0")}};
    panel.updateDevices(&batch);
    auto *list = panel.findChild<OvelaDeviceListView *>(QStringLiteral("listWidget"));
    ASSERT_EQ(list->count(), 1);
    ASSERT_TRUE(clickWithMouse(
        list->itemWidget(list->item(0))->findChild<QPushButton *>(QStringLiteral("btnConnect"))));

    ASSERT_TRUE(waitForFinish());
    ASSERT_EQ(device.count(), 1);
    // The signal's arguments are read by position: 0 is the address, 2 the name and 4 whether the
    // address was typed.
    EXPECT_EQ(device.first().value(0).toString(), QStringLiteral("127.0.0.5"));
    EXPECT_EQ(device.first().value(2).toString(), QStringLiteral("Fake Receiver"));
    EXPECT_FALSE(device.first().value(4).toBool()); // picked from the list, not typed
    ASSERT_FALSE(fake.requests().isEmpty());
    // The signals alone would only show that the helper reported success; a recorded request shows
    // that the click went out over the wire.
    EXPECT_EQ(fake.requests().first().command, QByteArray("GETPASSWORDCONFIG"));
}

TEST_F(PanelConnect, TypedAddressesReachTheReceiver)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeTextChannelReceiver &fake = startFake("127.0.0.6");

    DevicesWidget panel;
    showActive(panel);
    auto *field = panel.findChild<MyLineEdit *>(QStringLiteral("lineEdit_pincode"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("127.0.0.6"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitForFinish());
    ASSERT_EQ(device.count(), 1);
    EXPECT_EQ(device.first().value(0).toString(), QStringLiteral("127.0.0.6"));
    EXPECT_TRUE(device.first().value(4).toBool()); // typed

    // Without this the finish of the first attempt would satisfy the next wait at once.
    finished.clear();
    DeviceNotFoundWidget page;
    page.connectByText(QStringLiteral("127.0.0.6"));
    ASSERT_TRUE(waitForFinish());
    // The device spy was not cleared, so it holds both attempts, and the second is the last entry.
    ASSERT_EQ(device.count(), 2);
    EXPECT_TRUE(device.last().value(4).toBool());
    EXPECT_EQ(fake.connectionCount(), 2);
}

TEST_F(PanelConnect, ReturnWhileAnAttemptRunsStartsNothing)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    FakeTextChannelReceiver &fake = startFake("127.0.0.7");
    // A receiver that accepts but never answers holds the attempt open, which keeps the helper
    // busy for the rest of the test.
    fake.setSilent(true);

    DevicesWidget panel;
    showActive(panel);
    auto *field = panel.findChild<MyLineEdit *>(QStringLiteral("lineEdit_pincode"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("127.0.0.7"));
    QTest::keyClick(field, Qt::Key_Return);
    // Checked without a wait: the signal has to be out by the time the key click returns.
    ASSERT_EQ(connecting.count(), 1);
    // The first connection must have arrived before the second Return, or the count of 1 further
    // down could not tell one attempt from two.
    ASSERT_TRUE(waitUntil([&] { return fake.connectionCount() == 1; }));
    ASSERT_TRUE(helper->isBusy());

    // The same Return again, and the no-receiver page's, while the fake
    // stays silent: nothing new starts.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    DeviceNotFoundWidget page;
    page.connectByText(QStringLiteral("127.0.0.7"));
    // Lets events already queued run, so that a wrongly started attempt has a chance to show in
    // the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(connecting.count(), 1);
    EXPECT_TRUE(field->hasFocus()); // an ignored Return leaves the focus alone
    EXPECT_EQ(fake.connectionCount(), 1);

    // Cancel on the connecting dialog abandons the attempt quietly.
    DialogLoading dialog;
    // The dialog only emits a signal; the link to the helper is made here by the test.
    QObject::connect(&dialog, &DialogLoading::cancelConnectSignal, helper,
                     &ConnectServerHelper::cancelConnectEvent);
    dialog.showPage(true);
    ASSERT_TRUE(
        clickWithMouse(dialog.findChild<QPushButton *>(QStringLiteral("btn_cancel_request"))));
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(waitUntil([this] { return !helper->isBusy(); }));
    // Signals still queued after the helper has gone idle are delivered first, so the zero counts
    // mean that an abandoned attempt reports neither a device nor a finish.
    QCoreApplication::processEvents();
    EXPECT_EQ(device.count(), 0);
    EXPECT_EQ(finished.count(), 0);
}

} // namespace
