// The window chooser opening in the whole window, on the program's own path
// (the launch word "shareapp", or the share card and the Window tab pressed
// with the mouse), while its window scan is held inside a window's picture:
// the window's thread goes on, the chooser shows at once with what has been
// found, and no sample text of the form shows on any page meanwhile.
// Pictures of the window go to artefacts/mainwindow in the build folder.

#include "tests/mainwindow/castingfixture.h"

#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"

#include "capture/windowpicture.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "tests/support/accessibletree.h"
#include "tests/support/mouseclick.h"
#include "tests/support/skipunlessci.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/vwidgetbutton.h"

#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSemaphore>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <cstdlib>

namespace
{

// Texts that the form's design shows in Designer: none may reach the screen.
const char *const kDesignSamples[] = {
    "Classroom",     "192.168.1.204",        "TextLabel", "04:32", "MyDevice", "Screen 1",
    "room declined", "Sharing to - Devices", "Panel 65"};

// The scan's still pictures: the second window's is held until the test lets
// it go (or 8 s pass, so that a window thread that waits for the scan fails
// the test instead of hanging it).
class HeldPictures
{
public:
    HeldPictures()
    {
        WindowPicture::setTaker([this](HWND, QImage *picture) {
            if (m_calls++ == 1) {
                m_holding = true;
                m_timedOut = !m_release.tryAcquire(1, 8000);
                m_holding = false;
            }
            *picture = QImage(400, 300, QImage::Format_RGB32);
            picture->fill(QColor(60, 120, 200));
            return true;
        });
    }
    ~HeldPictures()
    {
        m_release.release();
        WindowPicture::setTaker({});
    }
    void release() { m_release.release(); }
    bool holding() const { return m_holding; }
    bool timedOut() const { return m_timedOut; }

private:
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_timedOut{false};
    QSemaphore m_release;
};

class ChooserOpeningTest : public CastingFixture
{
protected:
    void SetUp() override
    {
        CastingFixture::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            KIVRUN_SKIP_UNLESS_CI("needs the private X server");
        }
        others = showWindows({"Alpha report", "Beta slides", "Gamma notes"}, QPoint(900, 80), 300,
                             QSize(400, 250));
        ASSERT_TRUE(waitUntilExposed(others));
        held = std::make_unique<HeldPictures>();
    }
    void TearDown() override
    {
        held.reset();
        CastingFixture::TearDown();
        others.clear();
    }

    // As the program's main does it: the window, its arguments while the
    // welcome page still shows, then it is shown.
    void launch(const QStringList &arguments)
    {
        window = std::make_unique<OvelaClientMain>();
        handStartArguments(*window, arguments);
        window->move(0, 0);
        window->show();
    }
    // Every shown label or button of the window whose text holds a design
    // sample, as "objectName: text"; collected at each call into `seen`.
    void lookForSamples()
    {
        if (!window) {
            return;
        }
        auto check = [this](QWidget *widget, const QString &text) {
            if (!widget->isVisible() || widget->visibleRegion().isEmpty()) {
                return;
            }
            for (const char *sample : kDesignSamples) {
                if (text.contains(QLatin1String(sample))) {
                    seen.insert(widget->objectName() + QStringLiteral(": ") + text);
                }
            }
        };
        for (QLabel *label : window->findChildren<QLabel *>()) {
            check(label, label->text());
        }
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            check(button, button->text());
        }
    }
    // Waits as waitUntil does, looking for samples at every turn.
    bool waitWatching(const std::function<bool()> &condition, int ms = 10000)
    {
        return waitUntil(
            [&] {
                lookForSamples();
                return condition();
            },
            ms);
    }
    StartMirror *chooser() { return form().widget_45Page1; }
    QList<MirrorItem *> shownEntries()
    {
        QList<MirrorItem *> shown;
        for (MirrorItem *entry : chooser()->findChildren<MirrorItem *>()) {
            if (entry->isVisible()) {
                shown << entry;
            }
        }
        return shown;
    }
    void snapshot(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
        QDir().mkpath(folder);
        const QSize size = QGuiApplication::primaryScreen()->size();
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            folder + QStringLiteral("/chooseropening_%1_%2x%3.png")
                         .arg(name)
                         .arg(size.width())
                         .arg(size.height()));
    }

    // The chooser has opened with the scan held: for its first second the
    // window's thread answers a zero timer at once, the first window found
    // is listed, and the window's pictures are taken and kept. Then the scan
    // is let go and every window is listed.
    void expectOpenWhileTheScanIsHeld(const char *path)
    {
        ASSERT_TRUE(waitWatching([&] {
            return page() == form().page_select && chooser()->isVisible() && held->holding() &&
                   shownEntries().size() == 1;
        })) << "the chooser did not show its first entry while the scan was held";
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        int pictures = 0;
        while (sinceOpen.elapsed() < 1000) {
            bool fired = false;
            QTimer::singleShot(0, [&fired] { fired = true; });
            EXPECT_TRUE(waitWatching([&] { return fired; }, 1000))
                << "a zero timer did not fire while the scan was held";
            QImage picture = window->grab().toImage();
            EXPECT_FALSE(picture.isNull());
            if (pictures++ % 5 == 0) {
                picture.save(QStringLiteral(KIVRUN_PICTURE_DIR) +
                             QStringLiteral("/chooseropening_%1_first_second_%2.png")
                                 .arg(QLatin1String(path))
                                 .arg(pictures));
            }
            waitWatching([] { return false; }, 50);
        }
        EXPECT_TRUE(held->holding()) << "the window ran only once the scan was let go";
        snapshot(QStringLiteral("%1_opening").arg(QLatin1String(path)));
        held->release();
        ASSERT_TRUE(waitWatching([&] { return shownEntries().size() == int(others.size()); }))
            << shownEntries().size() << " entries listed";
        EXPECT_FALSE(held->timedOut());
        // A screen reader reads the list's items: each is named by its
        // window's title.
        QStringList names = AccessibleTree::itemNames(QAccessible::queryAccessibleInterface(
            chooser()->findChild<QListWidget *>(QStringLiteral("window_list"))));
        names.sort();
        EXPECT_EQ(names.join(QStringLiteral(" | ")).toStdString(),
                  "Alpha report | Beta slides | Gamma notes");
        snapshot(QStringLiteral("%1_filled").arg(QLatin1String(path)));
        lookForSamples();
        EXPECT_TRUE(seen.isEmpty())
            << QStringList(seen.values()).join(QStringLiteral(" | ")).toStdString();
    }

    std::vector<std::unique_ptr<QWidget>> others;
    std::unique_ptr<HeldPictures> held;
    QSet<QString> seen;
};

} // namespace

// "Kivrun <ip> shareapp": the connected page at once (empty until the
// receiver's name is known, then that name), then the chooser.
TEST_F(ChooserOpeningTest, ShareAppOpensTheChooserWithoutWaitingForTheScan)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    launch({receiver.ip(), QStringLiteral("shareapp")});
    ASSERT_TRUE(waitWatching(
        [this] { return window->layoutStatus() == codeOf(LayoutStatus::STATUS_CONNECTED); }));
    EXPECT_FALSE(form().connectedDeviceNameLabel->text().isEmpty());
    expectOpenWhileTheScanIsHeld("shareapp");
}

// The share card on the connected page, then the Window tab, both pressed
// with the mouse.
TEST_F(ChooserOpeningTest, TheShareCardsWindowTabOpensTheChooserWithoutWaitingForTheScan)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    receiver.moderator().setClientInfoExtra(QJsonObject{{"castMode", 1}});
    build();
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(connectTyped());
    ASSERT_TRUE(waitWatching([this] { return window->isVisible(); }));
    snapshot(QStringLiteral("connected"));
    ASSERT_TRUE(clickWithMouse(form().widget_12));
    ASSERT_TRUE(waitWatching([this] { return page() == form().page_select; }));
    ASSERT_TRUE(clickWithMouse(form().selectTabBarWidget->tabWidget(0)));
    expectOpenWhileTheScanIsHeld("sharecard");
}

// The share card opens the select page on its Display tab: the tab shows the
// desktop's picture, fitted into its label, taken while the window went on.
TEST_F(ChooserOpeningTest, TheShareCardsDisplayTabShowsTheDesktopsPicture)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(startReceiver());
    build();
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(connectTyped());
    ASSERT_TRUE(clickWithMouse(form().widget_12));
    ASSERT_TRUE(waitWatching([this] { return page() == form().page_select; }));
    ASSERT_EQ(form().selectTabBarWidget->currentSource(), SourceTab::Display);
    QLabel *label = form().label_screenshot;
    ASSERT_TRUE(waitWatching([&] { return !label->pixmap(Qt::ReturnByValue).isNull(); }))
        << "the Display tab got no picture";
    snapshot(QStringLiteral("sharecard_display"));
    const QImage picture =
        label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_LE(picture.width(), label->width());
    EXPECT_LE(picture.height(), label->height());
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_NEAR(double(picture.width()) / picture.height(),
                double(screen.width()) / screen.height(), 0.02)
        << "the desktop's shape is kept";
    // Right of the main window the desktop did not change: the picture shows
    // it there as the screen does now (the other programs' windows on the
    // black root).
    const QImage now = QGuiApplication::primaryScreen()
                           ->grabWindow(0)
                           .toImage()
                           .scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
    const int from = (window->frameGeometry().right() + 20) * picture.width() / screen.width();
    ASSERT_LT(from, picture.width() - 10);
    long difference = 0;
    int bright = 0;
    int dark = 0;
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = from; x < picture.width(); ++x) {
            const int shown = qGray(picture.pixel(x, y));
            difference += std::abs(shown - qGray(now.pixel(x, y)));
            bright += shown > 160;
            dark += shown < 40;
            ++count;
        }
    }
    EXPECT_GT(bright, count / 20) << "no window in the picture";
    EXPECT_GT(dark, count / 20) << "no desktop in the picture";
    EXPECT_LT(double(difference) / count, 12.0) << "the picture is not the desktop's";
}

// Each test in a network namespace of its own, with a private X server made
// inside it: 1920x1080, or the size KIVRUN_TEST_SCREEN names ("1366x768").
int main(int argc, char **argv)
{
    NetNamespace::enter();
    int width = 1920;
    int height = 1080;
    const QList<QByteArray> size = qgetenv("KIVRUN_TEST_SCREEN").split('x');
    if (size.size() == 2 && size.at(0).toInt() > 0 && size.at(1).toInt() > 0) {
        width = size.at(0).toInt();
        height = size.at(1).toInt();
    }
    return TestRunner::runAllOnPrivateX(argc, argv, width, height);
}
