#pragma once

// A fixture for the tests that run the real Kivrun idle on its device page
// while hosts of its LAN announce themselves: the window under metacity, as
// on a person's desktop (Qt answers the ping that a manager announces it
// sends), one manager a suite, and the client started on the suite's
// display, its device list reported into a file when one is named.

#include "core/settingsfiles.h"
#include "tests/support/daemonprocess.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/windowpinger.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

template <typename Case> class DiscoveryWindowTest : public ::testing::TestWithParam<Case>
{
protected:
    // From the derived fixture's SetUpTestSuite, with its display.
    static void startManager(const QString &display)
    {
        s_manager = startPingingManager(display, &s_managerError);
    }
    static void TearDownTestSuite() { s_manager.reset(); }
    void SetUp() override
    {
        ASSERT_NE(s_manager, nullptr) << s_managerError.toStdString();
        // No first-start prompt in front of the window.
        SettingsFiles::writeKivrun(QStringLiteral("client_name"), QStringLiteral("Desk"));
    }
    void TearDown() override
    {
        if (client) {
            client->end();
        }
    }

    // Starts the client on display; its device list goes into report unless
    // that is empty. Whether it started.
    bool startClient(const QString &display, const QString &report)
    {
        client = std::make_unique<DaemonProcess>();
        QProcessEnvironment environment = client->processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
        if (!report.isEmpty()) {
            environment.insert("LD_PRELOAD", KIVRUN_CLIENT_SCRIPT);
            environment.insert("KIVRUN_TEST_SCRIPT", "device-list");
            environment.insert("KIVRUN_TEST_SCRIPT_OUT", report);
        }
        client->setProcessEnvironment(environment);
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start(QStringLiteral(KIVRUN_BINARY), QStringList());
        return client->waitForStarted(5000);
    }

    std::unique_ptr<DaemonProcess> client;
    QTemporaryDir scratch;
    inline static std::unique_ptr<PrivateWindowManager> s_manager;
    inline static QString s_managerError;
};
