// The window list and its live pictures against a real X server of the
// test's own (1920x1080, no window manager, no compositor), with the chooser
// on Qt's xcb platform: the windows are other X clients' windows, made by a
// connection of the test's own.

#include "capture/windowpicture.h"
#include "chooser/mirroritem.h"
#include "chooser/startmirror.h"
#include "chooser/windowmirror.h"
#include "platform/windowgeometry.h"
#include "platform/windowlist.h"
#include "tests/capture/xscene.h"
#include "tests/support/headerbarwindow.h"
#include "tests/support/paramname.h"
#include "tests/support/privatewindowmanager.h"
#include "tests/support/skipunlessci.h"
#include "tests/support/testrunner.h"
#include "tests/support/waituntil.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// Xlib last: its macros clash with names in the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{

QString s_display;

struct SceneWindow {
    const char *title;
    uint32_t rgb;
    unsigned long id = 0;
};

// Known windows side by side along the top of the screen (a covered window's
// picture would show what covers it), the chooser's main window below them.
class WindowListX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_scene = std::make_unique<XScene>(s_display);
        ASSERT_TRUE(m_scene->isOpen());
        for (size_t i = 0; i < std::size(m_apps); ++i) {
            XScene::Managed spec;
            spec.rect = QRect(20 + static_cast<int>(i) * 330, 20, 300, 200);
            spec.rgb = m_apps[i].rgb;
            spec.title = QString::fromUtf8(m_apps[i].title);
            spec.instanceName = QStringLiteral("scene");
            spec.className = QStringLiteral("Scene");
            m_apps[i].id = m_scene->addManagedWindow(spec);
        }
        XScene::Managed dialog;
        dialog.rect = QRect(1360, 20, 100, 100);
        dialog.rgb = 0x808080;
        dialog.title = QStringLiteral("dialog of the first");
        dialog.transientFor = m_apps[0].id;
        m_transient = m_scene->addManagedWindow(dialog);
        XScene::Managed palette;
        palette.rect = QRect(1480, 20, 100, 100);
        palette.rgb = 0x404040;
        palette.title = QStringLiteral("palette");
        palette.windowType = "_NET_WM_WINDOW_TYPE_UTILITY";
        m_utility = m_scene->addManagedWindow(palette);
        XScene::Managed hidden;
        hidden.rect = QRect(1600, 20, 100, 100);
        hidden.title = QStringLiteral("never mapped");
        hidden.mapped = false;
        m_unmapped = m_scene->addManagedWindow(hidden);
        m_popup = m_scene->addWindow(QRect(1720, 20, 100, 100), 0x00FFFF);

        m_main = std::make_unique<QWidget>();
        m_main->setWindowTitle(QStringLiteral("own main window"));
        auto *layout = new QVBoxLayout(m_main.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_chooser = new StartMirror(m_main.get());
        layout->addWidget(m_chooser);
        m_chooser->setMainWidget(m_main.get());
        m_main->setGeometry(20, 300, 720, 760);
        m_main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_main.get()));
        connect();
        // The pictures hold the pointer where it lies: keep it off them.
        m_scene->warpPointer(1900, 1070);
    }
    void TearDown() override
    {
        m_main.reset();
        if (m_scene) {
            for (unsigned long id : {m_transient, m_utility, m_unmapped, m_popup}) {
                m_scene->destroyWindow(id);
            }
            for (const SceneWindow &app : m_apps) {
                m_scene->destroyWindow(app.id);
            }
        }
    }

    void connect()
    {
        QObject::connect(
            m_chooser, &StartMirror::signalSelectedWindowChange, m_chooser,
            [this](HWND window) { m_selected << window; }, Qt::QueuedConnection);
        QObject::connect(
            m_chooser, &StartMirror::signalUpdateListPos, m_chooser, [this] { ++m_scans; },
            Qt::QueuedConnection);
    }

    void scan()
    {
        const int before = m_scans;
        m_chooser->startUpdateListAsync();
        ASSERT_TRUE(waitUntil([&] { return m_scans > before; }, 20000));
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QList<MirrorItem *> entries() const
    {
        QListWidget *list =
            m_chooser->findChild<WindowMirror *>(QStringLiteral("widget_window_mirror"))
                ->windowList();
        QList<MirrorItem *> result;
        for (int row = 0; row < list->count(); ++row) {
            result << qobject_cast<MirrorItem *>(list->itemWidget(list->item(row)));
        }
        return result;
    }

    std::unique_ptr<XScene> m_scene;
    SceneWindow m_apps[4] = {{"Rot", 0xFF0000},
                             {"Grün", 0x00FF00},
                             {"Blau", 0x0000FF},
                             {"Gelb mit einem sehr langen Namen", 0xFFFF00}};
    unsigned long m_transient = 0;
    unsigned long m_utility = 0;
    unsigned long m_unmapped = 0;
    unsigned long m_popup = 0;
    std::unique_ptr<QWidget> m_main;
    StartMirror *m_chooser = nullptr;
    QList<HWND> m_selected;
    int m_scans = 0;
};

} // namespace

TEST_F(WindowListX11Test, ListsTopLevelWindowsFrontMostFirstWithTheirProperties)
{
    std::unique_ptr<WindowList> list = WindowList::create();
    std::vector<HWND> order;
    ASSERT_TRUE(list->topLevelWindows(&order));
    auto place = [&order](HWND window) {
        return std::find(order.begin(), order.end(), window) - order.begin();
    };
    // Each was raised as it was mapped: the last one is in front.
    EXPECT_LT(place(m_apps[3].id), place(m_apps[2].id));
    EXPECT_LT(place(m_apps[2].id), place(m_apps[1].id));
    EXPECT_LT(place(m_apps[1].id), place(m_apps[0].id));
    EXPECT_LT(place(static_cast<HWND>(m_main->winId())), place(m_apps[3].id));
    m_scene->raiseWindow(m_apps[0].id);
    list->topLevelWindows(&order);
    EXPECT_LT(place(m_apps[0].id), place(m_apps[3].id));

    WindowDescription green;
    ASSERT_TRUE(list->describe(m_apps[1].id, &green));
    EXPECT_EQ(green.title, QStringLiteral("Grün"));
    EXPECT_EQ(green.instanceName, QStringLiteral("scene"));
    EXPECT_EQ(green.className, QStringLiteral("Scene"));
    EXPECT_TRUE(green.viewable);
    EXPECT_FALSE(green.overrideRedirect);
    EXPECT_EQ(green.owner, 0u);
    EXPECT_TRUE(green.icon.isNull());

    WindowDescription dialog;
    ASSERT_TRUE(list->describe(m_transient, &dialog));
    EXPECT_EQ(dialog.owner, m_apps[0].id);
    WindowDescription palette;
    ASSERT_TRUE(list->describe(m_utility, &palette));
    EXPECT_TRUE(palette.windowTypes.contains("_NET_WM_WINDOW_TYPE_UTILITY"));
    WindowDescription hidden;
    ASSERT_TRUE(list->describe(m_unmapped, &hidden));
    EXPECT_FALSE(hidden.viewable);
    EXPECT_FALSE(list->isWindowVisible(m_unmapped));
    WindowDescription popup;
    ASSERT_TRUE(list->describe(m_popup, &popup));
    EXPECT_TRUE(popup.overrideRedirect);

    // WM_NAME only, and an icon of two sizes.
    XScene::Managed legacy;
    legacy.rect = QRect(20, 240, 50, 40);
    legacy.title = QStringLiteral("caf\u00e9");
    legacy.netTitle = false;
    legacy.icon = {32, 32};
    legacy.icon.insert(legacy.icon.end(), 32 * 32, 0xFF0000FF);
    legacy.icon.push_back(16);
    legacy.icon.push_back(16);
    legacy.icon.insert(legacy.icon.end(), 16 * 16, 0x80FF0000);
    const unsigned long old = m_scene->addManagedWindow(legacy);
    WindowDescription described;
    ASSERT_TRUE(list->describe(old, &described));
    EXPECT_EQ(described.title, QStringLiteral("caf\u00e9"));
    EXPECT_EQ(described.icon.size(), QSize(16, 16));
    EXPECT_EQ(described.icon.pixel(3, 3), 0x80FF0000u);

    // Minimised and gone.
    m_scene->iconifyWindow(old);
    EXPECT_TRUE(list->isIconic(old));
    EXPECT_FALSE(list->isIconic(m_apps[1].id));
    m_scene->destroyWindow(old);
    EXPECT_FALSE(list->describe(old, &described));
    EXPECT_FALSE(list->isWindow(old));
    EXPECT_FALSE(list->isIconic(old));
    EXPECT_TRUE(list->isWindow(m_apps[1].id));
    EXPECT_EQ(list->desktopWindow(), WindowGeometry::desktopWindow());
}

namespace
{
// The centre pixel, alpha included, of the picture painted into a translucent
// layer, as the chooser's drop shadow paints the list: a picture that is not
// opaque throughout would vanish there.
uint32_t centreColour(const QPixmap &pixmap)
{
    if (pixmap.isNull()) {
        return 0;
    }
    QImage layer(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    return layer.pixel(layer.width() / 2, layer.height() / 2);
}

uint32_t opaque(uint32_t rgb)
{
    return 0xFF000000u | rgb;
}
} // namespace

// What another client wrote into its window's _NET_WM_PID and
// WM_CLIENT_MACHINE, read back through the server: only a CARDINAL of
// format 32 names a process and only a single STRING names a host.
TEST_F(WindowListX11Test, OwnerPropertiesAsAnotherClientWroteThem)
{
    Display *display = XOpenDisplay(s_display.toLocal8Bit().constData());
    ASSERT_NE(display, nullptr);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const unsigned char pid32[] = {0x92, 0x10, 0, 0}; // 4242, in the server's order below
    const long pidLong = 4242;
    struct Case {
        const char *name;
        Atom pidType;
        int pidFormat;
        const void *pidData;
        int pidItems;
        Atom machineType;
        int machineFormat;
        QByteArray machine;
        qint64 expectedPid;
        QString expectedMachine;
    } cases[] = {
        {"as Qt writes them", XA_CARDINAL, 32, &pidLong, 1, XA_STRING, 8, "desk", 4242, "desk"},
        {"a terminator written with the name", XA_CARDINAL, 32, &pidLong, 1, XA_STRING, 8,
         QByteArray("desk\0", 5), 4242, "desk"},
        {"a list of names", XA_CARDINAL, 32, &pidLong, 1, XA_STRING, 8,
         QByteArray("desk\0other", 10), 4242, ""},
        {"the number in bytes", XA_CARDINAL, 8, pid32, 4, XA_STRING, 8, "desk", 0, "desk"},
        {"the number as an atom", XA_ATOM, 32, &pidLong, 1, XA_STRING, 8, "desk", 0, "desk"},
        {"the name in 16-bit items", XA_CARDINAL, 32, &pidLong, 1, XA_STRING, 16, "desk", 4242, ""},
        {"the name as a number", XA_CARDINAL, 32, &pidLong, 1, XA_CARDINAL, 8, "desk", 4242, ""},
    };
    std::unique_ptr<WindowList> list = WindowList::create();
    const Window window = m_apps[2].id;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XChangeProperty(display, window, pidAtom, c.pidType, c.pidFormat, PropModeReplace,
                        static_cast<const unsigned char *>(c.pidData), c.pidItems);
        const int machineItems = c.machine.size() * 8 / c.machineFormat;
        XChangeProperty(
            display, window, XA_WM_CLIENT_MACHINE, c.machineType, c.machineFormat, PropModeReplace,
            reinterpret_cast<const unsigned char *>(c.machine.constData()), machineItems);
        XSync(display, False);
        WindowDescription description;
        ASSERT_TRUE(list->describe(window, &description));
        EXPECT_EQ(description.processId, c.expectedPid);
        EXPECT_EQ(description.clientMachine, c.expectedMachine);
    }
    XDeleteProperty(display, window, pidAtom);
    XDeleteProperty(display, window, XA_WM_CLIENT_MACHINE);
    XCloseDisplay(display);
}

TEST_F(WindowListX11Test, WindowModeListsTheEligibleWindowsWithTheirPictures)
{
    m_chooser->MirrorToolChanged(MirrorTool::Window);
    m_chooser->ShowIt(false);
    ASSERT_TRUE(waitUntil([&] { return m_scans > 0; }, 20000));
    scan();
    QList<HWND> listed;
    for (MirrorItem *entry : entries()) {
        listed << entry->sourceWindow();
    }
    // Own window, dialog, utility, unmapped and pop-up windows are left out.
    EXPECT_EQ(listed, (QList<HWND>{m_apps[3].id, m_apps[2].id, m_apps[1].id, m_apps[0].id}));
    const QMap<HWND, WindowInfo> map = m_chooser->windows();
    for (const SceneWindow &app : m_apps) {
        SCOPED_TRACE(app.title);
        const WindowInfo info = map.value(app.id);
        EXPECT_EQ(info.title, QString::fromUtf8(app.title));
        EXPECT_EQ(info.thumbnail.size(), QSize(300, 200));
        EXPECT_EQ(centreColour(info.thumbnail), opaque(app.rgb));
    }
    EXPECT_EQ(entries().at(0)->shownTitle(), QStringLiteral("Gelb mit einem sehr lang..."));
    // The front-most window is chosen and announced.
    ASSERT_FALSE(m_selected.isEmpty());
    EXPECT_EQ(m_selected.last(), m_apps[3].id);
    EXPECT_TRUE(entries().at(0)->isChecked());
}

namespace
{
// Whether the entry shows at least a strip of its picture in the list.
bool isInView(MirrorItem *entry, QListWidget *list)
{
    const QRect inViewport(entry->mapTo(list->viewport(), QPoint(0, 0)), entry->size());
    return inViewport.intersects(list->viewport()->rect());
}
} // namespace

TEST_F(WindowListX11Test, EveryEntryInViewFollowsItsWindow)
{
    m_chooser->MirrorToolChanged(MirrorTool::Window);
    m_chooser->ShowIt(false);
    ASSERT_TRUE(waitUntil([&] { return m_scans > 0; }, 20000));
    scan();
    QListWidget *list =
        m_chooser->findChild<WindowMirror *>(QStringLiteral("widget_window_mirror"))->windowList();
    const QList<MirrorItem *> shown = entries();
    ASSERT_EQ(shown.size(), 4);
    auto colourOf = [this](MirrorItem *entry) {
        const HWND source = entry->sourceWindow();
        const auto app = std::find_if(std::begin(m_apps), std::end(m_apps),
                                      [source](const SceneWindow &w) { return w.id == source; });
        return app == std::end(m_apps) ? 0u : app->rgb;
    };
    // The first entry sits at the list's origin; it and every other entry in
    // view get the live picture of their own window.
    ASSERT_TRUE(waitUntil([&] { return shown.first()->isVisible(); }, 5000));
    EXPECT_EQ(shown.first()->pos(), QPoint(0, 0));
    int inView = 0;
    for (MirrorItem *entry : shown) {
        SCOPED_TRACE(entry->shownTitle().toStdString());
        ASSERT_TRUE(waitUntil([&] { return entry->isVisible(); }, 5000));
        if (!isInView(entry, list)) {
            continue;
        }
        ++inView;
        ASSERT_TRUE(waitUntil([&] { return !entry->livePicture().isNull(); }, 5000));
        EXPECT_EQ(centreColour(entry->livePicture()), opaque(colourOf(entry)));
    }
    EXPECT_GE(inView, 2);

    // A colour change reaches the live picture; the still picture stays as
    // the scan took it.
    MirrorItem *first = shown.first();
    const uint32_t before = colourOf(first);
    m_scene->setColour(first->sourceWindow(), 0xFF00FF);
    ASSERT_TRUE(
        waitUntil([&] { return centreColour(first->livePicture()) == opaque(0xFF00FF); }, 5000))
        << std::hex << centreColour(first->livePicture());
    EXPECT_EQ(centreColour(first->stillPicture()), opaque(before));

    // Scrolled out of view, the first row keeps its still picture alone;
    // what comes into view follows its window.
    list->resize(list->width(), shown.first()->height());
    list->scrollToItem(list->item(list->count() - 1));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(isInView(first, list)) << "the list did not scroll";
    EXPECT_TRUE(first->liveDestination().isEmpty());
    EXPECT_TRUE(first->livePicture().isNull());
    MirrorItem *last = shown.last();
    ASSERT_TRUE(isInView(last, list));
    ASSERT_TRUE(waitUntil([&] { return !last->livePicture().isNull(); }, 5000));
    EXPECT_EQ(centreColour(last->livePicture()), opaque(colourOf(last)));
}

namespace
{
// The same windows on a person's desktop: the manager starts before they
// are made, places and (where it reparents) frames them.
class WindowListOnADesktopTest : public WindowListX11Test,
                                 public ::testing::WithParamInterface<PrivateWindowManager::Kind>
{
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(m_manager.start(GetParam(), &why)) << why.toStdString();
        WindowListX11Test::SetUp();
    }
    void TearDown() override
    {
        WindowListX11Test::TearDown();
        m_manager.stop();
    }
    PrivateWindowManager m_manager;
};
} // namespace

// Under each manager the scan lists the four windows, and each entry's still
// picture and live picture show its own window's colour: never black, never
// the manager's frame.
TEST_P(WindowListOnADesktopTest, EachEntryShowsItsWindowsColour)
{
    m_chooser->MirrorToolChanged(MirrorTool::Window);
    m_chooser->ShowIt(false);
    ASSERT_TRUE(waitUntil([&] { return m_scans > 0; }, 20000));
    // The manager maps and the compositor paints in their own time: scanned
    // again until every window's still picture shows it.
    const auto stillPicturesShown = [&] {
        const QMap<HWND, WindowInfo> map = m_chooser->windows();
        for (const SceneWindow &app : m_apps) {
            if (centreColour(map.value(app.id).thumbnail) != opaque(app.rgb)) {
                return false;
            }
        }
        return true;
    };
    for (int round = 0; round < 20 && !stillPicturesShown(); ++round) {
        scan();
        QTest::qWait(100);
    }
    const QMap<HWND, WindowInfo> map = m_chooser->windows();
    for (const SceneWindow &app : m_apps) {
        SCOPED_TRACE(app.title);
        EXPECT_EQ(map.value(app.id).thumbnail.size(), QSize(300, 200));
        EXPECT_EQ(centreColour(map.value(app.id).thumbnail), opaque(app.rgb))
            << std::hex << centreColour(map.value(app.id).thumbnail);
    }
    QListWidget *list =
        m_chooser->findChild<WindowMirror *>(QStringLiteral("widget_window_mirror"))->windowList();
    int inView = 0;
    for (MirrorItem *entry : entries()) {
        const HWND source = entry->sourceWindow();
        const auto app = std::find_if(std::begin(m_apps), std::end(m_apps),
                                      [source](const SceneWindow &w) { return w.id == source; });
        ASSERT_NE(app, std::end(m_apps)) << "an entry of another window: " << source;
        SCOPED_TRACE(app->title);
        ASSERT_TRUE(waitUntil([&] { return entry->isVisible(); }, 5000));
        if (!isInView(entry, list)) {
            continue;
        }
        ++inView;
        EXPECT_TRUE(
            waitUntil([&] { return centreColour(entry->livePicture()) == opaque(app->rgb); }, 5000))
            << std::hex << centreColour(entry->livePicture());
    }
    EXPECT_GE(inView, 2);
}

namespace
{
// Whether two colours are alike, channel by channel.
bool alike(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
} // namespace

// Windows that are not one colour: a frame around four quadrants, one
// upright and one lying and translucent (32-bit). The entry shows one
// picture of each, fitted once into its picture's place: the frame and the
// quadrants where the window's whole picture scaled once puts them, and
// nothing of the window beside that picture (no second picture's edges, no
// cut copy of its columns).
TEST_P(WindowListOnADesktopTest, EachEntryShowsItsWindowsPictureScaledOnce)
{
    struct Patterned {
        const char *title;
        QRect rect;
        XScene::Pattern pattern;
        unsigned long id = 0;
    } windows[] = {
        {"Upright pattern",
         QRect(760, 300, 300, 420),
         {0x208080, {0xE04040, 0x40C040, 0x4060E0, 0xE0C040}, 24, false}},
        {"Translucent pattern",
         QRect(1100, 300, 420, 300),
         {0xC0406040, {0xC0A03030, 0xC030A030, 0xC03030A0, 0xC0A0A030}, 24, true}},
    };
    for (Patterned &w : windows) {
        XScene::Managed spec;
        spec.rect = w.rect;
        spec.title = QString::fromUtf8(w.title);
        spec.instanceName = QStringLiteral("pattern");
        spec.className = QStringLiteral("Pattern");
        w.id = m_scene->addPatternedWindow(spec, w.pattern);
        ASSERT_NE(w.id, 0u);
    }
    m_chooser->MirrorToolChanged(MirrorTool::Window);
    m_chooser->ShowIt(false);
    ASSERT_TRUE(waitUntil([&] { return m_scans > 0; }, 20000));
    QListWidget *list =
        m_chooser->findChild<WindowMirror *>(QStringLiteral("widget_window_mirror"))->windowList();
    for (const Patterned &w : windows) {
        SCOPED_TRACE(w.title);
        const QImage window = w.pattern.picture(w.rect.size());
        // The manager shows it in its own time: scanned again until listed.
        MirrorItem *entry = nullptr;
        for (int round = 0; round < 20 && !entry; ++round) {
            for (MirrorItem *e : entries()) {
                entry = e->sourceWindow() == w.id ? e : entry;
            }
            if (!entry) {
                scan();
                QTest::qWait(100);
            }
        }
        ASSERT_NE(entry, nullptr) << "not listed; listed: " << [&] {
            std::string titles;
            for (MirrorItem *e : entries()) {
                titles += e->shownTitle().toStdString() + "; ";
            }
            QImage taken;
            const bool took = WindowPicture::take(w.id, &taken);
            std::unique_ptr<WindowList> windows = WindowList::create();
            std::vector<HWND> tops;
            windows->topLevelWindows(&tops);
            return titles + " map: " + std::to_string(m_chooser->windows().size()) +
                   " take: " + std::to_string(took) + " tops: " + std::to_string(tops.size()) +
                   " in tops: " + std::to_string(std::count(tops.begin(), tops.end(), HWND(w.id)));
        }();
        ASSERT_TRUE(waitUntil([&] { return entry->isVisible() && isInView(entry, list); }, 5000));
        auto *label = entry->findChild<QLabel *>(QStringLiteral("label_screenshot"));
        const QRect place(label->mapTo(entry, QPoint()), label->size());
        const QSize fitted = window.size().scaled(place.size(), Qt::KeepAspectRatio);
        const QRect picture(place.topLeft() + QPoint((place.width() - fitted.width()) / 2,
                                                     (place.height() - fitted.height()) / 2),
                            fitted);
        // Where a point of the window lands in the entry.
        const auto shownAt = [&](double fx, double fy) {
            return picture.topLeft() + QPoint(int(fx * fitted.width()), int(fy * fitted.height()));
        };
        const double frameX = w.pattern.frame / 2.0 / w.rect.width();
        const double frameY = w.pattern.frame / 2.0 / w.rect.height();
        const struct Sample {
            double x, y;
        } samples[] = {{0.25, 0.25},  {0.75, 0.25},      {0.25, 0.75},  {0.75, 0.75},
                       {frameX, 0.5}, {1 - frameX, 0.5}, {0.5, frameY}, {0.5, 1 - frameY}};
        const auto matches = [&](const QImage &shot) {
            for (const Sample &p : samples) {
                const QRgb expected =
                    window.pixel(int(p.x * window.width()), int(p.y * window.height()));
                if (!alike(shot.pixel(shownAt(p.x, p.y)), expected)) {
                    return false;
                }
            }
            return true;
        };
        // The live picture comes within the service's ticks.
        QImage shot;
        const bool shown = waitUntil(
            [&] {
                if (entry->livePicture().isNull()) {
                    return false;
                }
                shot = entry->grab().toImage().convertToFormat(QImage::Format_RGB32);
                return matches(shot);
            },
            5000);
        ASSERT_TRUE(shown) << "the entry does not show the window's picture scaled once";
        EXPECT_EQ(entry->livePicture().size(), fitted);
        // Beside the picture, within its place: nothing of the window.
        const QPoint outside[] = {QPoint(picture.left() - 3, picture.center().y()),
                                  QPoint(picture.right() + 3, picture.center().y()),
                                  QPoint(picture.center().x(), picture.top() - 3),
                                  QPoint(picture.center().x(), picture.bottom() + 3)};
        for (const QPoint &p : outside) {
            if (!place.contains(p)) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "beside, at " << p.x() << "," << p.y());
            EXPECT_FALSE(alike(shot.pixel(p), window.pixel(0, 0), 12)) << "the frame's colour";
            for (const QRgb quadrant :
                 {window.pixel(window.width() / 4, window.height() / 4),
                  window.pixel(window.width() * 3 / 4, window.height() / 4)}) {
                EXPECT_FALSE(alike(shot.pixel(p), quadrant, 12)) << "a quadrant's colour";
            }
        }
    }
    for (const Patterned &w : windows) {
        m_scene->destroyWindow(w.id);
    }
}

// A GTK window with a header bar: its entry's live picture is the window a
// person sees, without the invisible shadow margin GTK draws under a manager
// that announces one, fitted once into the entry's picture place; its body
// reaches the picture's edge.
TEST_P(WindowListOnADesktopTest, AHeaderBarWindowsEntryShowsItWithoutItsShadowMargin)
{
    const QColor body(0x28, 0x38, 0xD0);
    HeaderBarWindow gtk;
    QString why;
    if (!gtk.start(QStringLiteral("Header bar"), QRect(760, 300, 500, 350), body, &why)) {
        KIVRUN_SKIP_UNLESS_CI(why.toStdString());
    }
    m_chooser->MirrorToolChanged(MirrorTool::Window);
    m_chooser->ShowIt(false);
    ASSERT_TRUE(waitUntil([&] { return m_scans > 0; }, 20000));
    MirrorItem *entry = nullptr;
    for (int round = 0; round < 20 && !entry; ++round) {
        for (MirrorItem *e : entries()) {
            entry = e->sourceWindow() == gtk.id() ? e : entry;
        }
        if (!entry) {
            scan();
            QTest::qWait(100);
        }
    }
    ASSERT_NE(entry, nullptr) << "not listed";
    auto *label = entry->findChild<QLabel *>(QStringLiteral("label_screenshot"));
    const QSize fitted = m_scene->visibleSize(gtk.id()).scaled(label->size(), Qt::KeepAspectRatio);
    const auto shows = [&] {
        const QImage live = entry->livePicture().toImage();
        return live.size() == fitted && alike(live.pixel(3, live.height() / 2), body.rgb(), 40) &&
               alike(live.pixel(live.width() - 4, live.height() / 2), body.rgb(), 40) &&
               alike(live.pixel(live.width() / 2, live.height() - 4), body.rgb(), 40);
    };
    EXPECT_TRUE(waitUntil(shows, 5000))
        << "a live picture of " << entry->livePicture().width() << "x"
        << entry->livePicture().height() << " where " << fitted.width() << "x" << fitted.height()
        << " was due, its left edge "
        << QColor(entry->livePicture().toImage().pixel(3, entry->livePicture().height() / 2))
               .name()
               .toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowListOnADesktopTest,
                         ::testing::ValuesIn(PrivateWindowManager::all()),
                         [](const ::testing::TestParamInfo<PrivateWindowManager::Kind> &info) {
                             return paramName(info.index, PrivateWindowManager::name(info.param));
                         });

// The chooser's windows must be Qt's own on the xcb platform, so this test
// needs a real X server. It starts a private one: the shared display carries
// other tests' windows, which would be listed too.
int main(int argc, char **argv)
{
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, &s_display);
}
