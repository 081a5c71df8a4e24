// The frameless windows a person meets, each shown over a window of a known
// colour on a real X server with no window manager, and read back from the
// screen (the root window's pixels, as X shows them) rather than from the
// window's own picture.
//
// Without a compositing manager X shows an ARGB window's colour channels
// opaque, so a soft shadow's transparent margin (or a rounded card's corners)
// would show black: there the window is clipped to its card and the known
// colour shows around it. With xcompmgr the margin is composited: the known
// colour, slightly darkened by the shadow.
//
// Its own main starts a private Xvfb of KIVRUN_SCREEN_WIDTH x
// KIVRUN_SCREEN_HEIGHT; the program is built once for each screen size a
// person may have, and writes each screen to artefacts/screens/<size>/ with
// the English catalogue installed as the program installs it.

#include "core/uilanguage.h"
#include "discovery/dialogloading.h"
#include "localservers/dialogcheckport.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/forms/dialogtips.h"
#include "mainwindow/forms/mirrorbar.h"
#include "mainwindow/forms/widget_voice.h"
#include "platform/desktopcomposition.h"
#include "prompts/dialogpassword.h"
#include "settings/dialognetworkdiagnosis.h"
#include "settings/dialogshortcut.h"
#include "settings/settingsmenuwidget.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/testrunner.h"
#include "tests/support/xtestclient.h"
#include "uikit/cardwindowclip.h"
#include "uikit/dialogcard.h"
#include "uikit/dialogpublic.h"
#include "uikit/dialogsavefile.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Named before Xlib defines Expose as a macro.
constexpr QEvent::Type kExposeEvent = QEvent::Expose;

// Xlib last: its macros clash with Qt and gtest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#ifndef KIVRUN_SCREEN_WIDTH
#define KIVRUN_SCREEN_WIDTH 1920
#define KIVRUN_SCREEN_HEIGHT 1080
#endif
// One suite name for each screen size, so that both builds' cases stand side
// by side in one run.
#ifndef KIVRUN_SCREEN_SUITE
#define KIVRUN_SCREEN_SUITE CardsOnScreen
#endif

namespace
{

constexpr int kWaitMs = 10000;
const QRgb kKnown = qRgb(0, 160, 80);

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

QString screenName()
{
    return QStringLiteral("%1x%2").arg(KIVRUN_SCREEN_WIDTH).arg(KIVRUN_SCREEN_HEIGHT);
}

QString pictureFolder()
{
    const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR "/") + screenName();
    QDir().mkpath(folder);
    return folder;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string text(QRgb c)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).toStdString();
}

// A name of `length` characters with no blank to wrap at, as a receiver
// may send one.
QString
unbrokenName(int length,
             const QString &piece = QStringLiteral("Quarterly_Review_\u00d6sterreich_2026_"))
{
    QString name;
    while (name.size() < length) {
        name += piece;
    }
    return name.left(length);
}

// A kind of window: how to make and show it, and where its card lies inside
// it (`inset` pixels of shadow margin, corners rounded by `radius`; neither
// for a window that is opaque to its edges).
struct Kind {
    const char *name;
    std::function<std::unique_ptr<QWidget>()> make;
    int inset;
    int radius;
};

template <class T> std::unique_ptr<QWidget> widget(std::function<void(T &)> prepare = {})
{
    auto window = std::make_unique<T>();
    if (prepare) {
        prepare(*window);
    }
    return window;
}

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> list = {
        {"message",
         [] {
             return widget<DialogPublic>([](DialogPublic &d) {
                 d.showMessage(QString(), QStringLiteral("The receiver ended the cast."));
             });
         },
         DialogCard::kInset, 0},
        {"invitation",
         [] {
             return widget<DialogPublic>([](DialogPublic &d) {
                 d.showInvitation(QString(), QStringLiteral("Room 204 invites you to share"));
             });
         },
         DialogCard::kInset, 0},
        // What a receiver names can be of any length and without a blank:
        // every card keeps to its screen whatever it shows.
        {"message-longtext",
         [] {
             return widget<DialogPublic>(
                 [](DialogPublic &d) { d.showMessage(QString(), unbrokenName(200)); });
         },
         DialogCard::kInset, 0},
        {"invitation-longname",
         [] {
             return widget<DialogPublic>([](DialogPublic &d) {
                 d.showInvitation(QString(), unbrokenName(200) + QStringLiteral(" invites you"));
             });
         },
         DialogCard::kInset, 0},
        {"incomingfile-longname",
         [] {
             return widget<DialogSaveFile>([](DialogSaveFile &d) {
                 d.showMessage(unbrokenName(64), unbrokenName(251) + QStringLiteral(".mp4"));
             });
         },
         DialogCard::kInset, 0},
        {"rename",
         [] { return widget<DialogChangeName>([](DialogChangeName &d) { d.loadName(); }); },
         DialogCard::kInset, 0},
        {"password",
         [] {
             // The input page as a prompt for a named receiver sets it up;
             // the prompt itself runs modally, so it is set up here.
             return widget<DialogPassword>([](DialogPassword &d) {
                 auto *pages = d.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
                 auto *input = d.findChild<QWidget *>(QStringLiteral("page_input"));
                 auto *title = d.findChild<QLabel *>(QStringLiteral("label_title"));
                 if (pages && input && title) {
                     pages->setCurrentWidget(input);
                     title->setText(
                         QCoreApplication::translate("DialogPassword", "input %1 password")
                             .arg(QStringLiteral("Room 204")));
                 } else {
                     ADD_FAILURE() << "the password dialog has no input page";
                 }
             });
         },
         DialogCard::kInset, 0},
        {"password-longname",
         [] {
             // The prompt as the window opens it for a receiver of a long
             // name, left at once: its title stays as it was fitted.
             return widget<DialogPassword>([](DialogPassword &d) {
                 d.openForDevice(QStringLiteral("192.0.2.7"), unbrokenName(200), QString(), false);
                 d.reject();
             });
         },
         DialogCard::kInset, 0},
        {"password-error",
         [] { return widget<DialogPassword>([](DialogPassword &d) { d.showRetryPage(); }); },
         DialogCard::kInset, 0},
        {"about", [] { return widget<DialogAbout>(); }, DialogCard::kInset, 0},
        {"loading",
         [] { return widget<DialogLoading>([](DialogLoading &d) { d.showPage(true); }); },
         DialogCard::kInset, 0},
        {"portcheck", [] { return widget<DialogCheckPort>(); }, DialogCard::kInset, 0},
        {"shortcuts", [] { return widget<DialogShortcut>(); }, DialogCard::kInset, 0},
        {"networkdiagnosis", [] { return widget<DialogNetworkDiagnosis>(); }, DialogCard::kInset,
         10},
        {"settingsmenu", [] { return widget<SettingsMenuWidget>(); }, 0, 0},
        {"castingbar",
         [] {
             return widget<MirrorBar>([](MirrorBar &bar) {
                 bar.setPausedState(false);
                 bar.setAudioState(true);
                 bar.setElapsedTime(QStringLiteral("00:42"));
             });
         },
         0, 20},
        {"exclusivetip",
         [] {
             auto tip = std::make_unique<DialogTips>(nullptr);
             tip->setTipText(QStringLiteral("Current device is in exclusive fullscreen mode"));
             return std::unique_ptr<QWidget>(std::move(tip));
         },
         0, 10},
        {"volume",
         [] { return widget<widget_voice>([](widget_voice &popup) { popup.setVolume(60); }); }, 0,
         9},
    };
    return list;
}

class KIVRUN_SCREEN_SUITE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_PRIVATE_X();
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(),
                  QSize(KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT));
        installUiTranslation(QString::fromLatin1(kEnglishTranslation), qApp);
        m_x.reset(XOpenDisplay(qgetenv("DISPLAY").constData()));
        ASSERT_TRUE(m_x);
        // The known colour over the whole screen, an override-redirect
        // window painted by the server from its background, on a connection
        // of the test's own (so no window manager or Qt paints it).
        Display *d = m_x.get();
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kKnown & 0xffffff;
        m_known = XCreateWindow(d, DefaultRootWindow(d), 0, 0, KIVRUN_SCREEN_WIDTH,
                                KIVRUN_SCREEN_HEIGHT, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(d, m_known);
        XSync(d, False);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return near(screenPixel({5, 5}), kKnown, 0);
            },
            kWaitMs));
    }

    void TearDown() override
    {
        if (m_x && m_known) {
            XDestroyWindow(m_x.get(), m_known);
            XSync(m_x.get(), False);
        }
        m_compositor.stop();
    }

    // The screen as X shows it: the root window's pixels.
    QImage screen()
    {
        Display *d = m_x.get();
        XImage *image = XGetImage(d, DefaultRootWindow(d), 0, 0, KIVRUN_SCREEN_WIDTH,
                                  KIVRUN_SCREEN_HEIGHT, AllPlanes, ZPixmap);
        if (!image) {
            return {};
        }
        QImage picture(KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                line[x] = 0xff000000u | quint32(XGetPixel(image, x, y));
            }
        }
        XDestroyImage(image);
        return picture;
    }
    QRgb screenPixel(QPoint at)
    {
        Display *d = m_x.get();
        XImage *image =
            XGetImage(d, DefaultRootWindow(d), at.x(), at.y(), 1, 1, AllPlanes, ZPixmap);
        if (!image) {
            return 0;
        }
        const QRgb pixel = 0xff000000u | quint32(XGetPixel(image, 0, 0));
        XDestroyImage(image);
        return pixel;
    }

    // Shows the kind's window in the middle of the screen and waits until
    // the screen shows its card; the window (null when it never showed).
    std::unique_ptr<QWidget> showCentred(const Kind &kind)
    {
        std::unique_ptr<QWidget> window = kind.make();
        const QRect screenRect(0, 0, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
        if (!window->isVisible()) {
            window->show();
        }
        if (!QTest::qWaitForWindowExposed(window.get(), kWaitMs)) {
            ADD_FAILURE() << kind.name << " never showed";
            return nullptr;
        }
        // Shown first: a window sized by its layout has its size only then.
        window->move(screenRect.center() - window->rect().center());
        const QPoint card = window->geometry().topLeft() +
                            QPoint(window->width() / 2, kind.inset + qMax(kind.radius, 2));
        const bool shown = QTest::qWaitFor(
            [&] {
                QApplication::processEvents();
                DesktopComposition::syncWindowRequests();
                return !near(screenPixel(card), kKnown, 4);
            },
            kWaitMs);
        EXPECT_TRUE(shown) << kind.name << ": its card never reached the screen";
        // Let the last paints and the compositor's redraw land.
        QTest::qWait(300);
        return shown ? std::move(window) : nullptr;
    }

    // Where the window shows only its margin: the middle of the left shadow
    // band a few pixels off the card, or a rounded card's very corner.
    static QPoint marginPoint(const Kind &kind, const QRect &geometry)
    {
        if (kind.inset > 0) {
            return {geometry.x() + kind.inset - 2, geometry.center().y()};
        }
        return geometry.topLeft() + QPoint(1, 1);
    }

    // What the margin point shows: the shadow over the desktop under a
    // compositor, else the desktop as it is; an opaque window shows itself
    // there, never black.
    static void expectMargin(const Kind &kind, QRgb margin, bool composited)
    {
        if (kind.inset == 0 && kind.radius == 0) {
            EXPECT_GT(qMax(qRed(margin), qMax(qGreen(margin), qBlue(margin))), 60)
                << kind.name << ": its edge shows " << text(margin);
            EXPECT_FALSE(near(margin, kKnown, 2)) << kind.name << ": its edge is not shown";
        } else if (kind.inset > 0 && composited) {
            // The known colour a little darker, never black.
            EXPECT_LT(qGreen(margin), qGreen(kKnown)) << kind.name << " " << text(margin);
            EXPECT_GT(qGreen(margin), qGreen(kKnown) * 8 / 10) << kind.name << " " << text(margin);
            EXPECT_LE(qBlue(margin), qBlue(kKnown)) << kind.name << " " << text(margin);
        } else {
            EXPECT_TRUE(near(margin, kKnown, 2)) << kind.name << ": the margin shows "
                                                 << text(margin) << ", not the desktop beneath";
        }
    }

    std::unique_ptr<Display, DisplayCloser> m_x;
    Window m_known = 0;
    PrivateWindowManager m_compositor;
};

TEST_F(KIVRUN_SCREEN_SUITE, WithoutCompositorTheDesktopShowsAroundEachCard)
{
    ASSERT_FALSE(DesktopComposition::hasCompositingManager());
    ASSERT_TRUE(CardWindowClip::isNeeded());
    const QRect screenRect(0, 0, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> window = showCentred(kind);
        if (!window) {
            continue;
        }
        const QRect geometry = window->geometry();
        EXPECT_TRUE(screenRect.contains(geometry))
            << kind.name << " lies partly off the screen: " << geometry.x() << "," << geometry.y()
            << " " << geometry.width() << "x" << geometry.height();
        const QImage shot = screen();
        shot.save(pictureFolder() + QStringLiteral("/%1.png").arg(QLatin1String(kind.name)));
        expectMargin(kind, shot.pixel(marginPoint(kind, geometry)), false);
        // Just outside the window the desktop is untouched too.
        EXPECT_TRUE(near(shot.pixel(geometry.topLeft() - QPoint(1, 1)), kKnown, 0));
        window->hide();
    }
}

// A receiver may offer a file under any name Linux takes (255 bytes) and be
// named at length itself: the incoming-file card, placed as the window
// places it (centred before the names are in), stays on the screen, and
// the person's click on Save opens the save question for that name.
TEST_F(KIVRUN_SCREEN_SUITE, AnIncomingFileOfAnyNameIsSavedWithThePointer)
{
    XTestClient person;
    ASSERT_TRUE(person.isOpen());
    const QRect screenRect(0, 0, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
    const struct Case {
        int fileLength;
        int serverLength;
    } cases[] = {{180, 12}, {230, 12}, {255, 12}, {255, 160}};
    for (const Case &c : cases) {
        const QString file =
            unbrokenName(c.fileLength - 4, QStringLiteral("Quarterly_Review_2026_")) + ".mp4";
        const QString server = unbrokenName(c.serverLength);
        const QString name =
            QStringLiteral("incomingfile-%1-%2").arg(c.fileLength).arg(c.serverLength);
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(file.toUtf8().size(), c.fileLength);

        DialogSaveFile dialog;
        int asked = 0;
        QString proposal;
        dialog.setSaveFileChooser([&](QWidget *, const QString &, const QString &path,
                                      const QString &, const DialogSaveFile::Answer &answer) {
            ++asked;
            proposal = path;
            answer(QStringLiteral("/tmp/chosen.mp4"));
            return nullptr;
        });
        dialog.move(screenRect.center() - dialog.rect().center());
        dialog.showMessage(server, file);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, kWaitMs));
        QTest::qWait(300);

        const QRect geometry = dialog.geometry();
        EXPECT_TRUE(screenRect.contains(geometry))
            << "the card lies at " << geometry.x() << "," << geometry.y() << " " << geometry.width()
            << "x" << geometry.height();
        auto *save = dialog.findChild<QPushButton *>(QStringLiteral("btn_save"));
        ASSERT_NE(save, nullptr);
        const QRect saveOnScreen(save->mapToGlobal(QPoint(0, 0)), save->size());
        EXPECT_TRUE(geometry.contains(saveOnScreen) && screenRect.contains(saveOnScreen))
            << "Save lies at " << saveOnScreen.x() << ".." << saveOnScreen.right();
        // Whatever is cut from the card, the label's tool tip and the
        // screen reader's name hold the names whole.
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("label_msg"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->accessibleName().contains(file));
        EXPECT_TRUE(label->accessibleName().contains(server));
        QString tip = label->toolTip();
        tip.remove(QChar(0x200B));
        EXPECT_TRUE(tip.contains(file)) << tip.toStdString();
        screen().save(pictureFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));

        QSignalSpy finished(&dialog, &QDialog::finished);
        person.moveTo(saveOnScreen.center().x(), saveOnScreen.center().y());
        person.click(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitMs))
            << "the click on Save was not heard";
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(proposal.endsWith(QLatin1Char('/') + file)) << proposal.toStdString();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    }
}

// What the screen shows when X first reports a window exposed, read before
// Qt handles that: the window is mapped then, but nothing of Qt's picture has
// reached it.
class FirstExposeProbe : public QObject
{
public:
    FirstExposeProbe(QWindow *window, std::function<QRgb()> read) : m_read(std::move(read))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == kExposeEvent && !seen) {
            seen = true;
            DesktopComposition::syncWindowRequests();
            pixel = m_read();
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
    QRgb pixel = 0;

private:
    std::function<QRgb()> m_read;
};

// The loading dialog comes up while the window waits for a receiver, often on
// a busy machine: from the moment X maps it, before Qt's first paint has
// reached the screen, its card is white, never an unpainted black rectangle.
TEST_F(KIVRUN_SCREEN_SUITE, TheLoadingDialogsCardIsWhiteBeforeItsFirstPaint)
{
    ASSERT_TRUE(CardWindowClip::isNeeded());
    DialogLoading dialog;
    const QRect screenRect(0, 0, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
    dialog.move(screenRect.center() - dialog.rect().center());
    const QPoint card = dialog.pos() + QPoint(DialogCard::kInset + 4, dialog.height() / 2);
    dialog.winId(); // its X window, to watch before it shows
    FirstExposeProbe probe(dialog.windowHandle(), [&] { return screenPixel(card); });
    dialog.showPage(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe.seen; }, kWaitMs));
    EXPECT_TRUE(near(probe.pixel, qRgb(255, 255, 255), 0))
        << "before Qt's first picture the card shows " << text(probe.pixel);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            DesktopComposition::syncWindowRequests();
            return near(screenPixel(card), qRgb(255, 255, 255), 0);
        },
        kWaitMs));
}

TEST_F(KIVRUN_SCREEN_SUITE, WithCompositorTheShadowShowsOverTheDesktop)
{
    QString why;
    ASSERT_TRUE(m_compositor.start(PrivateWindowManager::Kind::Xcompmgr, &why))
        << why.toStdString();
    ASSERT_FALSE(CardWindowClip::isNeeded());
    for (const Kind &kind : kinds()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<QWidget> window = showCentred(kind);
        if (!window) {
            continue;
        }
        EXPECT_TRUE(window->mask().isEmpty()) << kind.name << " is clipped under a compositor";
        const QImage shot = screen();
        shot.save(pictureFolder() +
                  QStringLiteral("/%1-composited.png").arg(QLatin1String(kind.name)));
        expectMargin(kind, shot.pixel(marginPoint(kind, window->geometry())), true);
        window->hide();
    }
}

// The casting bar shown as a cast shows it, at the top of the screen: with
// nothing compositing (no manager, openbox), no pixel of it is black (not
// its rounded ends' soft edge either), its very corner shows the desktop
// and its body is the opaque colour the translucent one makes over black;
// under a compositor its body stays see-through, the desktop's colour
// showing through it.
TEST_F(KIVRUN_SCREEN_SUITE, TheCastingBarsRoundedEndsAreNeverBlack)
{
    using Kind = PrivateWindowManager::Kind;
    const struct Case {
        const char *name;
        Kind manager;
    } cases[] = {
        {"no manager", Kind::Bare}, {"openbox", Kind::Openbox}, {"compositor", Kind::Xcompmgr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const bool composited = PrivateWindowManager::composites(c.manager);
        QString why;
        ASSERT_TRUE(m_compositor.start(c.manager, &why)) << why.toStdString();
        // The known colour beneath everything a manager stacks.
        XLowerWindow(m_x.get(), m_known);
        XSync(m_x.get(), False);
        ASSERT_EQ(CardWindowClip::isNeeded(), !composited);
        MirrorBar bar;
        bar.setPausedState(false);
        bar.setAudioState(true);
        bar.setElapsedTime(QStringLiteral("00:42"));
        bar.showBar();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, kWaitMs));
        const QRect geometry = bar.geometry();
        // The body just below the top edge, above the items.
        const QPoint body = geometry.topLeft() + QPoint(geometry.width() / 2, 2);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QApplication::processEvents();
                DesktopComposition::syncWindowRequests();
                return !near(screenPixel(body), kKnown, 4);
            },
            kWaitMs))
            << "the bar never reached the screen";
        QTest::qWait(300);
        const QImage shot = screen();
        shot.save(pictureFolder() +
                  QStringLiteral("/castingbar-shown-%1.png")
                      .arg(QString::fromStdString(PrivateWindowManager::name(c.manager))));
        const QRgb middle = shot.pixel(body);
        if (composited) {
            EXPECT_GT(qGreen(middle), qGreen(kKnown) * 2 / 5)
                << "the body hides the desktop: " << text(middle);
            continue;
        }
        EXPECT_TRUE(near(middle, qRgb(48, 46, 61), 3)) << "the body is " << text(middle);
        EXPECT_TRUE(near(shot.pixel(geometry.topLeft()), kKnown, 2))
            << "the corner shows " << text(shot.pixel(geometry.topLeft()));
        int black = 0;
        QPoint first;
        for (int y = geometry.top(); y <= geometry.bottom(); ++y) {
            for (int x = geometry.left(); x <= geometry.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (qMax(qRed(p), qMax(qGreen(p), qBlue(p))) <= 24) {
                    first = black++ == 0 ? QPoint(x, y) - geometry.topLeft() : first;
                }
            }
        }
        EXPECT_EQ(black, 0) << "black pixels on the bar, the first at " << first.x() << ","
                            << first.y() << " of its " << geometry.width() << "x"
                            << geometry.height();
        bar.hideBar();
    }
}

} // namespace

int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, KIVRUN_SCREEN_WIDTH, KIVRUN_SCREEN_HEIGHT);
}
