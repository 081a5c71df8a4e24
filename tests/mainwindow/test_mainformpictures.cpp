// Pictures of the main window form on a real X server, written as test
// artefacts: every page of the page stack, the three inner status pages and
// the three bottom bars, each by grab() of the whole window. The checks are
// on picture sizes and on colours that only the pages' own backgrounds give,
// never on glyph metrics (the fonts are substitutes).
//
// Its own main: it starts a private 1920x1080 Xvfb, so the window neither
// disturbs nor sees the tests on the shared display, and it picks the X
// platform before the application object exists.

#include "mainwindow/ovelaclientmain.h"
#include "tests/support/netnamespace.h"
#include "tests/support/testrunner.h"
#include "ui_ovelaclientmain.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

QString pictureFolder()
{
    const QString folder = QStringLiteral(KIVRUN_PICTURE_DIR);
    QDir().mkpath(folder);
    return folder;
}

class BareMainWindow : public OvelaClientMain
{
public:
    BareMainWindow() : OvelaClientMain(BareWindow{}) {}
};

class MainFormPictures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KIVRUN_REQUIRE_PRIVATE_X();
        ui.setupUi(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    }

    QImage grabAs(const QString &name)
    {
        // A page shown for the first time lays itself out on the posted
        // layout requests; let them all run before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
        const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        picture.save(pictureFolder() + QStringLiteral("/%1.png").arg(name));
        return picture;
    }

    // The colour at a point of a child, in the window's picture.
    static QRgb colourAt(const QImage &picture, QWidget *child, QPoint inChild)
    {
        return picture.pixel(child->mapTo(child->window(), inChild));
    }

    // The form alone: the real window scales it.
    BareMainWindow window;
    Ui_OvelaClientMain ui;
};

// Light, not the plain grey of an unstyled window and not black.
bool isPageBackground(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200 && c != qRgb(0xef, 0xef, 0xef);
}

} // namespace

TEST_F(MainFormPictures, EveryPageAtTheDesignSize)
{
    const char *names[] = {"page_welcome",      "page_not_find_device", "page_devices",
                           "page_connected",    "page_select",          "page_status",
                           "page_live_preview", "page_mirror_preview"};
    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        SCOPED_TRACE(names[i]);
        ui.stackedWidget->setCurrentIndex(i);
        const QImage picture = grabAs(QString::fromLatin1(names[i]));
        EXPECT_EQ(picture.size(), QSize(960, 600));
        QWidget *page = ui.stackedWidget->widget(i);
        EXPECT_EQ(page->objectName(), QLatin1String(names[i]));
        // The page's own background fills its top left corner.
        EXPECT_TRUE(isPageBackground(colourAt(picture, page, QPoint(2, 2))));
    }
    // The page area lies between the title bar and the bottom bar, in the
    // column's 44 : 520 : 36 proportion.
    EXPECT_NEAR(ui.widget_main_title->height(), 44, 2);
    EXPECT_NEAR(ui.stackedWidget_buttom->height(), 36, 2);
}

TEST_F(MainFormPictures, StatusPagesAndBottomBars)
{
    ui.stackedWidget->setCurrentWidget(ui.page_status);
    const char *status[] = {"status_connecting", "status_waiting_approval",
                            "status_request_denied"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(status[i]);
        ui.stackedWidget_28->setCurrentIndex(i);
        EXPECT_EQ(grabAs(QString::fromLatin1(status[i])).size(), QSize(960, 600));
    }
    // The denied page's icon is the red picture.
    const QImage denied = grabAs(QStringLiteral("status_request_denied"));
    const QRgb icon = colourAt(
        denied, ui.widget_denied_icon_bg,
        QPoint(ui.widget_denied_icon_bg->width() / 2, ui.widget_denied_icon_bg->height() / 4));
    EXPECT_GT(qRed(icon), qBlue(icon));

    ui.stackedWidget->setCurrentWidget(ui.page_connected);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ui.stackedWidget_buttom->setCurrentIndex(i);
        const QImage picture = grabAs(QStringLiteral("bottom_bar_%1").arg(i));
        EXPECT_EQ(picture.size(), QSize(960, 600));
        // Every bar is the light #F2F5FC.
        EXPECT_EQ(colourAt(picture, ui.stackedWidget_buttom->currentWidget(), QPoint(4, 10)),
                  qRgb(0xf2, 0xf5, 0xfc));
    }
}

// The window binds the receiver's fixed ports on every address: in a network
// namespace of its own it never takes them from another test program.
int main(int argc, char **argv)
{
    NetNamespace::enter();
    return TestRunner::runAllOnPrivateX(argc, argv, 1920, 1080, nullptr, true);
}
