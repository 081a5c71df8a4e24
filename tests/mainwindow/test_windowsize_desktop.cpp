// The window's size on a desktop whose window manager reparents and
// composites (metacity), in the program's own order: the not-found page's
// rings, text and address field follow the window when the person maximises
// it with the manager's key (Alt+F10, through XTest), and at the window's
// smallest size the title bar, the bottom bar and the select page's tabs
// keep what they need.

#include "discovery/devicenotfoundwidget.h"
#include "discovery/deviceswidget.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QStackedWidget>

#include <X11/keysym.h>

#include "tests/mainwindow/desktopwindowfixture.h"

namespace
{

QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

std::string text(const QRect &r)
{
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

class WindowSizeDesktopTest : public DesktopWindowFixture
{
protected:
    void snapshot(const char *name)
    {
        saveScreenPicture(QStringLiteral("windowsize_%1").arg(QLatin1String(name)));
    }
};

// No receiver answers: the not-found page. Maximised with Alt+F10, the page's
// content spans the window and its address field keeps its place in the
// middle, under the title bar's middle; back to its size, it follows again.
TEST_F(WindowSizeDesktopTest, TheNotFoundPageFollowsAMaximisedWindow)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(launchAsMain(window));
    ASSERT_TRUE(waitUntil([this] { return page() == form().page_not_find_device; }, 30000))
        << "the not-found page never came";
    auto *notFound = window->findChild<DeviceNotFoundWidget *>();
    ASSERT_NE(notFound, nullptr);
    auto *field = notFound->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"));
    ASSERT_NE(field, nullptr);
    QWidget *holder = form().widget_not_found;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int firstWidth = window->width();
    ASSERT_LT(firstWidth, screen.width() - 200) << "the window starts too wide to show a change";

    // Where the field lies across the window: its middle's distance from
    // the title bar's middle, the same at every width.
    const auto offset = [&] {
        return globalRect(field).center().x() - globalRect(form().widget_main_title).center().x();
    };
    const int drawnOffset = offset();
    EXPECT_LE(std::abs(drawnOffset), 40);
    const auto follows = [&] {
        return notFound->size() == holder->size() && field->isVisible() &&
               std::abs(offset() - drawnOffset) <= 4 &&
               globalRect(window.get()).contains(globalRect(field));
    };
    const auto where = [&] {
        return "page " + text(globalRect(notFound)) + " in " + text(globalRect(holder)) +
               ", field " + text(globalRect(field)) + ", title " +
               text(globalRect(form().widget_main_title));
    };
    EXPECT_TRUE(follows()) << where();

    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 5000));
    x.chord({XK_Alt_L}, XK_F10);
    ASSERT_TRUE(waitUntil([&] { return window->width() >= screen.width() - 20; }, 5000))
        << "Alt+F10 did not maximise the window: " << window->width();
    EXPECT_TRUE(waitUntil(follows, 3000)) << where();
    snapshot("not_found_maximised");

    x.chord({XK_Alt_L}, XK_F10);
    ASSERT_TRUE(waitUntil([&] { return window->width() < screen.width() - 200; }, 5000));
    EXPECT_TRUE(waitUntil(follows, 3000)) << where();
}

// At the window's smallest size the title and bottom bars are as high as
// the form draws them and the select page's source tabs lie whole in the
// window.
TEST_F(WindowSizeDesktopTest, TheSmallestWindowKeepsTheBarsAndTabsWhole)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_TRUE(launchAsMain(window));
    QWidget *title = form().widget_main_title;
    QWidget *bottom = form().stackedWidget_buttom;
    const int titleHeight = title->height();
    const int bottomHeight = bottom->height();
    form().stackedWidget->setCurrentWidget(form().page_select);
    ASSERT_TRUE(waitUntil([&] { return form().selectTabBarWidget->isVisible(); }));
    const QSize minimum = window->minimumSize();
    ASSERT_FALSE(minimum.isEmpty());
    window->resize(minimum);
    ASSERT_TRUE(waitUntil([&] { return window->size() == minimum; }, 5000))
        << window->width() << "x" << window->height() << " for " << minimum.width() << "x"
        << minimum.height();
    QTest::qWait(200);
    snapshot("smallest_select_page");
    EXPECT_GE(title->height(), titleHeight)
        << "minimum " << minimum.width() << "x" << minimum.height();
    EXPECT_GE(bottom->height(), bottomHeight);
    const QRect inWindow = globalRect(window.get());
    for (int i = 0; i < 3; ++i) {
        QWidget *tab = form().selectTabBarWidget->tabWidget(i);
        ASSERT_NE(tab, nullptr);
        if (tab->isVisible()) {
            EXPECT_TRUE(inWindow.contains(globalRect(tab)))
                << "tab " << i << " " << text(globalRect(tab)) << " in " << text(inWindow);
            EXPECT_GE(tab->width(), tab->minimumSizeHint().width()) << "tab " << i;
        }
    }
}

} // namespace
