// The casting bar pressed by assistive technology: each action item is a
// button whose press action does what its mouse click does, in the whole
// window casting to the fake receiver.

#include "tests/mainwindow/castingfixture.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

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
        EXPECT_EQ(face->role(), QAccessible::Button) << item.first;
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
