#pragma once

// The whole main window against one fake receiver on 127.0.0.2, inside the
// test process's own network namespace, with a private home: for the layout
// states, connecting and the receiver's commands.

#include "mainwindow/ovelaclientmain.h"

#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "core/tickclock.h"
#include "receiverview/desktop_preview_control.h"
#include "tests/mainwindow/testpc.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fakereceiver.h"
#include "tests/support/netnamespace.h"
#include "tests/support/waituntil.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogpublic.h"

#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A receiver view that only records what the window asks of it.
// Hands the window its start arguments as the program's main does: the
// program's name first, then each argument.
inline void handStartArguments(OvelaClientMain &window, const QStringList &arguments)
{
    QList<QByteArray> bytes{QByteArrayLiteral("Kivrun")};
    for (const QString &argument : arguments) {
        bytes << argument.toUtf8();
    }
    std::vector<char *> argv;
    for (QByteArray &b : bytes) {
        argv.push_back(b.data());
    }
    window.dealStartArgs(int(argv.size()), argv.data());
}

class RecordingView : public desktop_preview_control
{
public:
    void startPreview(QString ip, QString localIp, bool isWindows, bool noToolbar) override
    {
        previewing = true;
        started << QStringLiteral("%1|%2|%3|%4").arg(ip, localIp).arg(isWindows).arg(noToolbar);
    }
    void setTouchEnable(bool enable) override { touch << enable; }
    void setPreviewFlag(bool flag) override { previewFlag = flag; }
    void setRotation(int degrees) override { rotation = degrees; }
    void resetServerRotation(int degrees) override { resetRotations << degrees; }
    void stopPreview() override
    {
        previewing = false;
        ++stops;
    }
    void setMainWindow(QWidget *) override {}
    bool isPreviewing() override { return previewing; }
    void checkDrawPermission() override { ++drawChecks; }
    void showNormal() override { ++shownNormal; }
    void toggleFullscreen() override { fullScreen = !fullScreen; }
    WId winId() const override { return 0; }

    bool previewing = false;
    QStringList started;
    QList<bool> touch;
    bool previewFlag = true;
    int rotation = -1;
    QList<int> resetRotations;
    int stops = 0;
    int drawChecks = 0;
    int shownNormal = 0;
    bool fullScreen = false;
};

class WindowFixture : public ::testing::Test
{
protected:
    static constexpr const char *kReceiverIp = "127.0.0.2";

    void SetUp() override
    {
        setUpTestPc();
        log = CapturedLog::install(LogLevel::Debug);
    }
    void TearDown() override
    {
        // A test's clock source may capture its own locals: it goes first,
        // before the window's and the fake's threads read the clock again.
        TickClock::reset();
        if (window) {
            // A cast and a connection a test left running end with their
            // window: their threads must not outlive the application.
            window->setPreviewControl(nullptr); // a test's own view is gone by now
            window->stopMirror();
            window->disconnectServer();
        }
        window.reset();
        receiver.stop();
        log->stop();
        tearDownTestPc();
    }

    // The window as the program builds it, past its welcome page.
    OvelaClientMain &build()
    {
        window = std::make_unique<OvelaClientMain>();
        EXPECT_TRUE(waitUntil([this] { return page() == form().page_devices; }));
        return *window;
    }
    bool startReceiver(const FakeReceiver::Options &options = FakeReceiver::Options())
    {
        if (!receiver.start(options)) {
            ADD_FAILURE() << receiver.errorString().toStdString();
            return false;
        }
        return true;
    }
    // A typed address through the real coordinator, up to the connected page.
    bool connectTyped()
    {
        ConnectServerHelper::instance()->on_btn_enter_clicked(receiver.ip());
        return waitUntil([this] {
            return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED) &&
                   page() == form().page_connected;
        });
    }

    Ui_OvelaClientMain &form() { return *window->form(); }
    QWidget *page() { return form().stackedWidget->currentWidget(); }
    QWidget *statusPage() { return form().stackedWidget_28->currentWidget(); }
    // The message dialog's text while it is shown, else empty.
    QString shownMessage()
    {
        DialogPublic *dialog = window->messageDialog();
        if (!dialog || !dialog->isVisible()) {
            return QString();
        }
        return dialog->findChild<QLabel *>(QStringLiteral("label_msg_msg"))->text();
    }
    void raise(LayoutStatus status) { raise(codeOf(status)); }
    // Also codes outside the table, which are only stored.
    void raise(int code) { emit window->signalNotifyStatus(code); }

    FakeReceiver receiver{QString::fromLatin1(kReceiverIp)};
    std::unique_ptr<OvelaClientMain> window;
    std::shared_ptr<CapturedLog> log;
};
