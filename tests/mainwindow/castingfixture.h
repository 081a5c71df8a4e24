#pragma once

// The whole window casting for real: the fake receiver's text channel and
// moderator (or heartbeat) on 127.0.0.2 with a session receiver of its own at
// the receiver's fixed ports, frames captured from the test's private X
// server. Sound and the dedicated pointer sender are left out unless a test
// registers them; remote input is real.

#include "tests/mainwindow/builtinreceiverports.h"
#include "tests/mainwindow/windowfixture.h"

#include "mainwindow/forms/mirrorbar.h"
#include "session/desktop_rtsp.h"
#include "session/sessionseams.h"
#include "tests/support/fakesessionreceiver.h"
#include "tests/support/mouseclick.h"
#include "tests/support/otherprogramwindow.h"
#include "tests/support/skipunlessci.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <initializer_list>
#include <iostream>
#include <memory>
#include <vector>

// Other programs' windows for the chooser to list: one below another from
// `first`, `step` pixels apart, each of `size`, in the order of `titles`.
inline std::vector<std::unique_ptr<QWidget>> showWindows(std::initializer_list<const char *> titles,
                                                         QPoint first, int step, QSize size)
{
    std::vector<std::unique_ptr<QWidget>> shown;
    for (const char *title : titles) {
        auto widget = std::make_unique<QWidget>();
        widget->setWindowTitle(QString::fromLatin1(title));
        widget->setGeometry(QRect(first + QPoint(0, int(shown.size()) * step), size));
        // Another program's window to the chooser, which lists none of the
        // client's own.
        passForAnotherProgram(widget->winId());
        widget->show();
        shown.push_back(std::move(widget));
    }
    return shown;
}

// True once every one of them is on the screen.
inline bool waitUntilExposed(const std::vector<std::unique_ptr<QWidget>> &shown)
{
    for (const auto &widget : shown) {
        if (!waitUntil([&] { return widget->windowHandle()->isExposed(); })) {
            return false;
        }
    }
    return true;
}

class CastingFixture : public WindowFixture
{
protected:
    void SetUp() override
    {
        // The built-in receiver comes with the process's first window and
        // keeps 51040 and 51030: a case that made a window before its fake
        // session receiver (or none) would leave them taken for the next.
        giveBackBuiltInReceiverPorts();
        WindowFixture::SetUp();
        SettingsFiles::writeSetting(QStringLiteral("HardwareEncode"), QStringLiteral("0"));
        MirrorSessionParts parts;
        parts.remoteInput = MirrorSessionParts::real().remoteInput;
        MirrorSessionSeams::setParts(parts);
    }
    void TearDown() override
    {
        if (HasFailure()) {
            // What the window said, for the failure's report.
            for (const QString &line : log->lines()) {
                if (!line.contains(QLatin1String("OPTIONS")) &&
                    !line.contains(QLatin1String("eartbeat"))) {
                    std::cerr << line.toStdString() << '\n';
                }
            }
        }
        WindowFixture::TearDown();
        session.stop();
        MirrorSessionSeams::restoreRealParts();
        giveBackBuiltInReceiverPorts();
    }

    static FakeSessionReceiver::Options liveOptions() { return liveSessionOptions(); }
    bool startSession(const FakeSessionReceiver::Options &options = liveOptions())
    {
        return session.start(QHostAddress(QString::fromLatin1(kReceiverIp)), options);
    }
    // Connected over the moderator channel with casting allowed; the window
    // shown, as the program shows it, for the presses that follow.
    void connectFree(const FakeReceiver::Options &options = FakeReceiver::Options())
    {
        ASSERT_TRUE(startReceiver(options));
        ASSERT_TRUE(startSession());
        if (!options.moderator) {
            receiver.textChannel().setLineCount("CHECKPASSWORD", 1);
        }
        build();
        window->move(0, 0);
        window->show();
        ASSERT_TRUE(connectTyped());
        if (options.moderator) {
            receiver.moderator().pushLine(R"({"castMode":1})");
            ASSERT_TRUE(
                waitUntil([&] { return window->receiverState().castMode == CastMode::Free; }));
        }
    }
    // A receiver that shows its screen: TV mirror allowed with touch, one
    // reply line to each mirror start and stop, the newer view's protocol
    // or the still view's.
    bool startMirrorReceiver(bool previewV2)
    {
        FakeReceiver::Options options;
        options.previewV2 = previewV2;
        if (!startReceiver(options)) {
            return false;
        }
        receiver.moderator().setClientInfoExtra(QJsonObject{{"mirrorMode", 1}});
        receiver.textChannel().setLineCount("TVMirrorStart", 1);
        receiver.textChannel().setLineCount("TVMirrorStop", 1);
        return true;
    }
    // The connected page's share card, pressed with the mouse: true once it
    // opened the select page.
    bool openShareCard()
    {
        if (!clickWithMouse(form().widget_12)) {
            return false;
        }
        if (page() != form().page_select) {
            ADD_FAILURE() << "the share card did not open the select page";
            return false;
        }
        return true;
    }
    // The share card, then Start Sharing, as a person starts a cast; the
    // cast is asked for, not yet live.
    bool startSharing() { return openShareCard() && clickWithMouse(form().startSharingButton); }
    // startSharing(), then true once the first frame put the live preview up.
    bool castLive()
    {
        return startSharing() && waitUntil([this] { return page() == form().page_live_preview; });
    }
    // The casting bar's Stop: back on the connected page.
    bool stopByBar()
    {
        if (!clickBarItem("widget_main_2")) {
            return false;
        }
        if (page() != form().page_connected) {
            ADD_FAILURE() << "the bar's Stop did not return to the connected page";
            return false;
        }
        return true;
    }
    std::vector<FakeSessionReceiver::Request> requestsOf(const QString &method) const
    {
        std::vector<FakeSessionReceiver::Request> out;
        for (const auto &r : session.requests()) {
            if (r.method == method) {
                out.push_back(r);
            }
        }
        return out;
    }
    // Clicks an item of the casting bar as the bar names it (widget_main_2
    // Stop, _3 Pause or Resume, _4 Source, _5 Full Screen, _7 Share Audio);
    // false, with a failure, when the bar has no such item or it is hidden.
    bool clickBarItem(const char *item)
    {
        QWidget *found = window->mirrorBar()->findChild<QWidget *>(QLatin1String(item));
        if (!found || !found->isVisible()) {
            ADD_FAILURE() << "no visible casting-bar item " << item;
            return false;
        }
        QTest::mouseClick(found, Qt::LeftButton, Qt::NoModifier, found->rect().center());
        return true;
    }
    int setups() const { return int(requestsOf(QStringLiteral("SETUP")).size()); }
    int starts() const { return log->count(QStringLiteral("Starting screen mirror to")); }

    FakeSessionReceiver session;
};

// Casting what the private X server shows: skipped on any other platform. A
// view the test opened stops before the window goes.
class XcbCastingFixture : public CastingFixture
{
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
    }
    void TearDown() override
    {
        if (window && window->previewControl() && window->previewControl()->isPreviewing()) {
            window->previewControl()->stopPreview();
        }
        CastingFixture::TearDown();
    }
};
