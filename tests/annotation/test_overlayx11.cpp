// The annotation overlay on a real X server, seen the way a receiver sees it:
// through the desktop grabber of the casting code. Its own main starts a
// private 1920x1080 Xvfb, so no other test's windows lie on the screen. A
// window of a known colour lies beneath; a stroke is drawn with XTest pointer
// input from a connection of the test's own, as a user's mouse would.
//
// Without a compositing manager X shows an ARGB window's colour channels
// opaque, so the overlay draws over a still picture of the desktop taken at
// opening; with xcompmgr running the live desktop shows through. The board
// picture and the screen after closing are checked in both forms.

#include "annotation/boardsave.h"
#include "annotation/drawboardtoolbar.h"
#include "annotation/remotedrawwindow.h"
#include "annotation/remotescribblearea.h"
#include "capture/grabberfactory.h"
#include "capture/iscreengrabber.h"
#include "platform/desktopcomposition.h"
#include "platform/globalvarstorage.h"
#include "tests/annotation/annotationtestsupport.h"
#include "tests/support/mouseclick.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testrunner.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Xlib last: its macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{

constexpr int kWaitMs = 10000;
const QRect kKnownWindow(200, 200, 900, 600);
const QColor kKnown(0, 160, 80);
const QColor kChanged(200, 200, 0);
const QColor kInk(255, 0, 0);
// The stroke runs along this row, from x 400 to 800.
constexpr int kStrokeY = 400;

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()).toStdString();
}

class OverlayOnX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_PRIVATE_X();
        m_input.reset(XOpenDisplay(qgetenv("DISPLAY").constData()));
        ASSERT_TRUE(m_input);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_input.get(), &event, &error, &major, &minor));
        parkPointer();
        m_grabber = GrabberFactory::createDesktopGrabber(GrabberFactory::desktopWindow());
        ASSERT_TRUE(m_grabber);
        m_grabber->setDrawCursor(false);
        ASSERT_EQ(m_grabber->bufferSize(), 1920 * 1080 * 4);
        openKnownWindow();

        GlobalVarStorage::instance()->globalVar()->values->annotatorPen = 1;
        ASSERT_TRUE(m_folder.isValid());
        m_boardPath = m_folder.filePath(QStringLiteral("board.jpg"));
        BoardSave::setSaveDialog([this](QWidget *, const QString &, const QString &,
                                        const QString &, const BoardSave::Answer &answer) {
            ++m_dialogs;
            answer(m_boardPath);
        });
    }

    void TearDown() override
    {
        BoardSave::setSaveDialog({});
        m_overlay.reset();
        if (m_input && m_known) {
            XDestroyWindow(m_input.get(), m_known);
            XSync(m_input.get(), False);
        }
        m_compositor.stop();
    }

    // An override-redirect window of the known colour, painted by the
    // server from its background, on a connection of the test's own.
    void openKnownWindow()
    {
        Display *d = m_input.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kKnown.rgb() & 0xffffff;
        m_known = XCreateWindow(d, DefaultRootWindow(d), kKnownWindow.x(), kKnownWindow.y(),
                                unsigned(kKnownWindow.width()), unsigned(kKnownWindow.height()), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, m_known);
        XSync(d, False);
        ASSERT_TRUE(waitForColour({500, 700}, kKnown, 2)) << "the known window never showed";
    }
    void recolourKnownWindow(const QColor &colour)
    {
        XSetWindowBackground(m_input.get(), m_known, colour.rgb() & 0xffffff);
        XClearWindow(m_input.get(), m_known);
        XSync(m_input.get(), False);
    }

    void parkPointer()
    {
        XTestFakeMotionEvent(m_input.get(), -1, 1900, 20, CurrentTime);
        XSync(m_input.get(), False);
    }
    void stroke()
    {
        Display *d = m_input.get();
        XTestFakeMotionEvent(d, -1, 400, kStrokeY, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        for (int x = 410; x <= 800; x += 10) {
            XTestFakeMotionEvent(d, -1, x, kStrokeY, CurrentTime);
        }
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_overlay->canvas()->undoList().size() == 1; },
                                    kWaitMs))
            << "the stroke never reached the canvas";
        parkPointer();
    }

    // The grabbed screen's colour at `p`; invalid when the grab failed.
    QColor grabbed(const QPoint &p)
    {
        const uint8_t *frame = m_grabber->grab();
        if (!frame) {
            return QColor();
        }
        const uint8_t *pixel = frame + (size_t(p.y()) * 1920 + size_t(p.x())) * 4;
        return QColor(pixel[2], pixel[1], pixel[0]);
    }
    // Keeps the screen as a picture among the build's artefacts, for a person
    // to look at.
    void keepScreen(const QString &name)
    {
        const uint8_t *frame = m_grabber->grab();
        if (!frame) {
            return;
        }
        const QImage screen(frame, 1920, 1080, 1920 * 4, QImage::Format_RGB32);
        QDir().mkpath(QStringLiteral(KIVRUN_PICTURE_DIR));
        screen.save(QStringLiteral(KIVRUN_PICTURE_DIR "/%1.png").arg(name));
    }
    // Lets the event loop run until the screen shows `colour` at `p`.
    bool waitForColour(const QPoint &p, const QColor &colour, int tolerance)
    {
        QColor last;
        const bool shown = QTest::qWaitFor(
            [&] {
                last = grabbed(p);
                return last.isValid() && near(last, colour, tolerance);
            },
            kWaitMs);
        if (!shown) {
            ADD_FAILURE() << "at " << p.x() << "," << p.y() << " the screen shows " << text(last)
                          << ", not " << text(colour);
        }
        return shown;
    }

    void openOverlay()
    {
        m_overlay->LocalShowDrawBoard(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_overlay.get(), kWaitMs));
        m_board = m_overlay->findChild<DrawBoardToolBar *>();
        ASSERT_TRUE(m_board);
        ASSERT_TRUE(m_board->isVisible());
    }
    QPushButton *button(const char *name) const
    {
        return m_board->findChild<QPushButton *>(QLatin1String(name));
    }

    // Checks that the board picture has the screen's size and holds the ink
    // on the stroke and `beneath` elsewhere.
    void expectBoardPicture(const QColor &beneath, const QColor &underBar)
    {
        ASSERT_TRUE(clickWithMouse(button("btn_save")));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_dialogs == 1; }, kWaitMs));
        EXPECT_TRUE(m_board->isVisible());
        QImageReader reader(m_boardPath);
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(picture.size(), QSize(1920, 1080));
        for (int x = 450; x <= 750; x += 50) {
            EXPECT_TRUE(near(picture.pixelColor(x, kStrokeY), kInk, 24))
                << x << ": " << text(picture.pixelColor(x, kStrokeY));
        }
        for (const QPoint &p : {QPoint(500, 600), QPoint(1000, 300), QPoint(300, 750)}) {
            EXPECT_TRUE(near(picture.pixelColor(p), beneath, 12))
                << p.x() << "," << p.y() << ": " << text(picture.pixelColor(p));
        }
        // The board toolbar is not in the picture: where it stands the
        // desktop shows, as it did before the overlay opened.
        const QPoint bar = m_board->geometry().center();
        EXPECT_TRUE(near(picture.pixelColor(bar), underBar, 12)) << text(picture.pixelColor(bar));
    }

    // The whole round: open, draw, save, close, as the screen shows it.
    void drawSaveAndClose(bool live)
    {
        m_overlay = std::make_unique<RemoteDrawWindow>();
        // What lies where the board toolbar will stand (outside the known
        // window), before anything of the overlay is on the screen.
        const QColor underBar =
            grabbed(m_overlay->findChild<DrawBoardToolBar *>()->geometry().center());
        LogCapture log;
        openOverlay();
        // Wide enough that the JPEG's colour subsampling keeps it red.
        m_overlay->canvas()->penWidth = 20;
        const bool still = log.lines().filter(QStringLiteral("still picture")).size() == 1;
        EXPECT_EQ(still, !live) << log.lines().join(QLatin1Char('\n')).toStdString();

        // Opened: the known colour still shows (frozen or live).
        EXPECT_TRUE(waitForColour({500, 600}, kKnown, 3));
        stroke();
        for (int x = 450; x <= 750; x += 100) {
            EXPECT_TRUE(waitForColour({x, kStrokeY}, kInk, 3));
        }
        EXPECT_TRUE(waitForColour({500, 600}, kKnown, 3));

        // A change beneath: the compositor shows it, the still picture not.
        recolourKnownWindow(kChanged);
        if (live) {
            EXPECT_TRUE(waitForColour({500, 600}, kChanged, 3));
        } else {
            QTest::qWait(200); // nothing is to change: give it the chance
            EXPECT_TRUE(waitForColour({500, 600}, kKnown, 3));
        }
        EXPECT_TRUE(waitForColour({600, kStrokeY}, kInk, 3));

        const QString form = live ? QStringLiteral("composited") : QStringLiteral("still");
        keepScreen(QStringLiteral("overlay-%1").arg(form));
        expectBoardPicture(live ? kChanged : kKnown, underBar);
        const QString keptBoard = QStringLiteral(KIVRUN_PICTURE_DIR "/board-%1.jpg").arg(form);
        QFile::remove(keptBoard);
        QFile::copy(m_boardPath, keptBoard);

        ASSERT_TRUE(clickWithMouse(button("btn_close")));
        EXPECT_TRUE(m_overlay->isHidden());
        EXPECT_TRUE(waitForColour({600, kStrokeY}, kChanged, 2));
        EXPECT_TRUE(waitForColour({500, 600}, kChanged, 2));
        // The ball is back at the right edge.
        QColor ball;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                ball = grabbed({1870, 960});
                return ball.blue() > 200 && ball.red() < 80;
            },
            kWaitMs))
            << "the ball shows " << text(ball);
        keepScreen(QStringLiteral("closed-%1").arg(form));
    }

    std::unique_ptr<Display, DisplayCloser> m_input;
    unsigned long m_known = 0;
    std::unique_ptr<IScreenGrabber> m_grabber;
    std::unique_ptr<RemoteDrawWindow> m_overlay;
    DrawBoardToolBar *m_board = nullptr;
    QTemporaryDir m_folder;
    QString m_boardPath;
    int m_dialogs = 0;
    PrivateWindowManager m_compositor;
};

TEST_F(OverlayOnX11Test, WithoutCompositorTheInkLiesOnAStillPictureOfTheDesktop)
{
    ASSERT_FALSE(DesktopComposition::hasCompositingManager());
    drawSaveAndClose(false);
}

TEST_F(OverlayOnX11Test, WithCompositorTheLiveDesktopShowsThrough)
{
    QString why;
    ASSERT_TRUE(m_compositor.start(PrivateWindowManager::Kind::Xcompmgr, &why))
        << why.toStdString();
    drawSaveAndClose(true);
}

} // namespace

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, nullptr, true);
}
