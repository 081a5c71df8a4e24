// What a person who cannot see the window meets, and what the window shows
// of the network: every picture button of the window, its casting bar and its
// dialogs has a name for assistive technology, and the bottom bar's Wi-Fi
// glyph turns red, struck through, on a network error. The whole window as
// the program builds it, in the test's own network namespace, offscreen.

#include "tests/mainwindow/windowfixture.h"

#include "annotation/drawboardtoolbar.h"
#include "annotation/drawdesktoptoolbar.h"
#include "annotation/drawerasertoolbar.h"
#include "annotation/drawpenstyletoolbar.h"
#include "annotation/drawsuspendball.h"
#include "mainwindow/forms/dialogabout.h"
#include "mainwindow/forms/dialogchangename.h"
#include "mainwindow/forms/mirrorbar.h"
#include "platform/hardinfomanager.h"
#include "prompts/dialogpassword.h"
#include "settings/settingsmenuwidget.h"
#include "settings/update/updatemessagedialog.h"
#include "settings/update/updateprogressdialog.h"
#include "tests/support/mouseclick.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace
{

class WidgetAccessTest : public WindowFixture
{
protected:
    // Every button that shows no caption, among all widgets of the process
    // that belong to `root`'s window or to one of its dialogs.
    static QStringList unnamedPictureButtons()
    {
        QStringList unnamed;
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *button = qobject_cast<QAbstractButton *>(widget);
            if (!button || !button->text().trimmed().isEmpty()) {
                continue;
            }
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
            const QString name = face ? face->text(QAccessible::Name) : QString();
            if (button->accessibleName().trimmed().isEmpty() || name.trimmed().isEmpty()) {
                unnamed << QStringLiteral("%1 in %2")
                               .arg(button->objectName(),
                                    QLatin1String(button->window()->metaObject()->className()));
            }
        }
        return unnamed;
    }
};

} // namespace

TEST_F(WidgetAccessTest, EveryPictureButtonHasAnAccessibleName)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    // The window's own dialogs come with it; those it makes on demand here.
    DialogAbout about;
    DialogChangeName rename;
    DialogPassword password;
    ASSERT_NE(window->mirrorBar(), nullptr);
    int pictureButtons = 0;
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *button = qobject_cast<QAbstractButton *>(widget);
        pictureButtons += button && button->text().trimmed().isEmpty();
    }
    EXPECT_GE(pictureButtons, 11) << "the window's, the bar's and the dialogs' picture buttons";
    const QStringList unnamed = unnamedPictureButtons();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1String(", ")).toStdString();

    // A few by the name a person hears.
    const std::pair<QAbstractButton *, const char *> named[] = {
        {form().btn_min, "Minimize"},
        {form().btn_close, "Close"},
        {form().btn_settings_2, "Settings"},
        {window->mirrorBar()->findChild<QAbstractButton *>(QStringLiteral("pushButton_fold")),
         "Fold"},
        {about.findChild<QAbstractButton *>(QStringLiteral("btn_close")), "Close"},
    };
    for (const auto &entry : named) {
        ASSERT_NE(entry.first, nullptr) << entry.second;
        EXPECT_EQ(QAccessible::queryAccessibleInterface(entry.first)->text(QAccessible::Name),
                  QLatin1String(entry.second));
    }
}

// The windows the client opens later: the annotation toolbars and ball, and
// the updater's prompt and progress window.
TEST_F(WidgetAccessTest, LaterWindowsPictureButtonsHaveAccessibleNames)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    DrawBoardToolBar board(nullptr);
    DrawDesktopToolBar desktop(nullptr);
    DrawEraserToolBar eraser(nullptr);
    DrawPenStyleToolBar pen(nullptr);
    DrawSuspendBall ball;
    UpdateMessageDialog prompt;
    UpdateProgressDialog progress;
    const QStringList unnamed = unnamedPictureButtons();
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QLatin1String(", ")).toStdString();
}

// The form's five buttons with a slot of their name still reach it, now that
// the form is built without connection by name.
TEST_F(WidgetAccessTest, FormButtonsReachTheirSlots)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Settings opens the settings panel above it, a second press closes it.
    ASSERT_TRUE(clickWithMouse(form().btn_settings_2));
    ASSERT_NE(window->settingsMenu(), nullptr);
    EXPECT_TRUE(waitUntil([this] { return window->settingsMenu()->isVisible(); }));
    window->settingsMenu()->hide();
    ASSERT_TRUE(clickWithMouse(form().btn_min));
    EXPECT_TRUE(waitUntil([this] { return window->isMinimized(); }));
}

// The glyph follows the dot: green and red together. A usable network (the
// bearer layer reports a wired or wireless configuration and the PC has an
// address) shows both green; no configuration, or no address, both red.
TEST_F(WidgetAccessTest, WifiGlyphIsGreenOnAUsableNetworkAndRedOnAnError)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    const auto glyph = [this] { return form().label_wifi->styleSheet(); };
    const auto dotIsRed = [this] {
        return form().bottomNetworkStatusDotLabel->styleSheet().contains(
            QLatin1String("RedEllipse.png"));
    };
    using Bearer = HardInfoManager::BearerState;
    const struct Case {
        const char *what;
        Bearer bearer;
        bool withAddress;
        const char *label;
        bool error;
    } cases[] = {
        {"wired, with an address", {true, {{"Ethernet", "Wired"}}}, true, "Ethernet", false},
        {"wireless, with an address", {true, {{"WLAN", "Office"}}}, true, "Office", false},
        {"no bearer", {false, {}}, true, "network error", true},
        {"wired, no address", {true, {{"Ethernet", "Wired"}}}, false, "Ethernet", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bearer bearer = c.bearer;
        HardInfoManager::setBearerSource([bearer] { return bearer; });
        if (c.withAddress) {
            useWiredTestAdapter();
        } else {
            HardInfoManager::setAdapterTableSource(
                []() -> std::optional<AdapterTable> { return AdapterTable{}; });
        }
        window->checkNetwork();
        EXPECT_EQ(form().bottomNetworkLabel->text(), QLatin1String(c.label));
        EXPECT_EQ(dotIsRed(), c.error);
        EXPECT_EQ(glyph().contains(QLatin1String("/WifiError.png")), c.error)
            << glyph().toStdString();
        EXPECT_EQ(glyph().contains(QLatin1String("/Wifi.png")), !c.error) << glyph().toStdString();
    }
    EXPECT_FALSE(QPixmap(QStringLiteral(":/Norvane/res/Norvane/WifiError.png")).isNull());
    EXPECT_FALSE(QPixmap(QStringLiteral(":/Norvane/res/Norvane/Wifi.png")).isNull());
}
