// The casting bar pressed by assistive technology: each action item is a
// button whose press action does what its mouse click does, and Fold folds
// the bar by its accessible actions as by the mouse, in the whole window
// casting to the fake receiver.

#include "tests/mainwindow/castingfixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

#include <functional>

namespace
{

class BarAccessibleTest : public CastingFixture
{
protected:
    // Presses the bar item `item` through its accessible press action; false,
    // with a failure, when it offers none.
    bool pressByAccessibility(const char *item)
    {
        QWidget *found = window->mirrorBar()->findChild<QWidget *>(QLatin1String(item));
        QAccessibleInterface *face = found ? QAccessible::queryAccessibleInterface(found) : nullptr;
        QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
        if (!actions ||
            !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) {
            ADD_FAILURE() << "no accessible press on casting-bar item " << item;
            return false;
        }
        actions->doAction(QAccessibleActionInterface::pressAction());
        return true;
    }
    // The button (a check box when it stays pressed) named `name` among the
    // bar's accessible descendants, found from the bar window's own interface
    // as a screen reader walks it.
    static QAccessibleInterface *accessibleButton(QAccessibleInterface *from, const QString &name)
    {
        for (int i = 0; from && i < from->childCount(); ++i) {
            QAccessibleInterface *child = from->child(i);
            if (child &&
                (child->role() == QAccessible::Button || child->role() == QAccessible::CheckBox) &&
                child->text(QAccessible::Name) == name) {
                return child;
            }
            if (QAccessibleInterface *found = accessibleButton(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    // The bar's picture as the screen shows it, under artefacts/mainwindow.
    void snapshotBar(const QString &name)
    {
        QCoreApplication::processEvents();
        const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
        QDir().mkpath(folder);
        const QRect bar = window->mirrorBar()->frameGeometry().adjusted(-4, 0, 4, 4);
        QGuiApplication::primaryScreen()
            ->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height())
            .save(folder + QStringLiteral("/mirrorbar_%1.png").arg(name));
    }
};

} // namespace

TEST_F(BarAccessibleTest, ItemsAreButtonsPressedAsByTheMouse)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    desktop_rtsp *cast = window->castingSession();
    ASSERT_TRUE(window->mirrorBar()->isVisible());

    const std::pair<const char *, const char *> items[] = {
        {"widget_main_2", "Stop"},        {"widget_main_3", "Pause"},
        {"widget_main_4", "Source"},      {"widget_main_5", "Full Screen"},
        {"widget_main_7", "Share Audio"},
    };
    for (const auto &item : items) {
        QWidget *found = window->mirrorBar()->findChild<QWidget *>(QLatin1String(item.first));
        ASSERT_NE(found, nullptr) << item.first;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(found);
        // Share Audio is on or off: a check box, read checked or not.
        EXPECT_EQ(face->role(), qstrcmp(item.first, "widget_main_7") == 0 ? QAccessible::CheckBox
                                                                          : QAccessible::Button)
            << item.first;
        EXPECT_EQ(face->text(QAccessible::Name), QLatin1String(item.second));
    }

    ASSERT_TRUE(pressByAccessibility("widget_main_3"));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_PAUSE));
    ASSERT_TRUE(waitUntil([&] { return cast->isMirrorPaused(); }));
    ASSERT_TRUE(pressByAccessibility("widget_main_3"));
    EXPECT_EQ(window->layoutStatus(), codeOf(LayoutStatus::STATUS_MIRROR_RESUME));
    EXPECT_FALSE(cast->isMirrorPaused());

    ASSERT_TRUE(pressByAccessibility("widget_main_2"));
    EXPECT_EQ(page(), form().page_connected);
    EXPECT_FALSE(window->isCasting());
    EXPECT_FALSE(window->mirrorBar()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !requestsOf(QStringLiteral("TEARDOWN")).empty(); }));
}

// Fold folds the bar down to its time display and back whichever way it is
// pressed: with the mouse, or by its accessible press or toggle action as a
// screen reader presses it; after each, the next mouse click still works.
TEST_F(BarAccessibleTest, FoldFoldsAndUnfoldsByMouseAndByItsAccessibleActions)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    ASSERT_NO_FATAL_FAILURE(connectFree());
    ASSERT_TRUE(castLive());
    MirrorBar *bar = window->mirrorBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && bar->width() == 556; }));
    const int x = bar->x();
    QAccessibleInterface *fold =
        accessibleButton(QAccessible::queryAccessibleInterface(bar), QStringLiteral("Fold"));
    ASSERT_NE(fold, nullptr) << "no button named Fold under the bar's accessible interface";
    QAccessibleActionInterface *actions = fold->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList offered = actions->actionNames();
    EXPECT_TRUE(offered.contains(QAccessibleActionInterface::toggleAction()) ||
                offered.contains(QAccessibleActionInterface::pressAction()))
        << offered.join(QLatin1Char(',')).toStdString();
    auto *button = bar->findChild<QPushButton *>(QStringLiteral("pushButton_fold"));
    ASSERT_NE(button, nullptr);
    const auto widthBecomes = [&](int width) {
        return waitUntil([&] { return bar->width() == width && bar->x() == x; });
    };
    const auto foldedLook = [&](bool folded) {
        for (const char *item : {"widget_main_7", "widget_main_5", "widget_main_4", "widget_main_3",
                                 "widget_main_2"}) {
            EXPECT_EQ(bar->findChild<QWidget *>(QLatin1String(item))->isVisible(), !folded) << item;
        }
        EXPECT_EQ(bool(fold->state().checked), folded);
    };

    struct Way {
        const char *name;
        std::function<void()> press;
    } ways[] = {
        {"mouse", [&] { clickWithMouse(button); }},
        {"press action", [&] { actions->doAction(QAccessibleActionInterface::pressAction()); }},
        {"toggle action", [&] { actions->doAction(QAccessibleActionInterface::toggleAction()); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        way.press();
        ASSERT_TRUE(widthBecomes(136)) << "not folded: " << bar->width();
        foldedLook(true);
        snapshotBar(QStringLiteral("folded_by_%1")
                        .arg(QString::fromLatin1(way.name).replace(QLatin1Char(' '), '_')));
        way.press();
        ASSERT_TRUE(widthBecomes(556)) << "not unfolded: " << bar->width();
        foldedLook(false);
        // The next mouse click folds again, and the one after unfolds.
        ASSERT_TRUE(clickWithMouse(button));
        ASSERT_TRUE(widthBecomes(136));
        ASSERT_TRUE(clickWithMouse(button));
        ASSERT_TRUE(widthBecomes(556));
    }
    snapshotBar(QStringLiteral("unfolded"));
}
