// What the kit gives assistive technology and the eye: painted items pressed
// through the accessible press action as the mouse presses them, pictures
// that keep their proportions in any cell, and the stateful button's marker
// kept away from Qt's style engine, which warns about it.

#include "tests/uikit/screenoverride.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/proportionalpicturelabel.h"
#include "uikit/vwidgetbutton.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// Qt's warnings while a case runs.
class WarningCapture
{
public:
    WarningCapture() { s_previous = qInstallMessageHandler(&WarningCapture::handle); }
    ~WarningCapture() { qInstallMessageHandler(s_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg) {
            lines() << text;
        }
    }
    static QtMessageHandler s_previous;
};
QtMessageHandler WarningCapture::s_previous = nullptr;

// A painted item as the casting bar has them: a caption label over a plain
// widget that reacts to left presses through an event filter.
class ItemWatcher : public QObject
{
public:
    QList<QEvent::Type> seen;
    int leftPresses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease) {
            seen << event->type();
            if (event->type() == QEvent::MouseButtonPress &&
                static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                ++leftPresses;
            }
            return true;
        }
        return false;
    }
};

struct PaintedItem {
    PaintedItem()
    {
        item = new QWidget(&window);
        item->setObjectName(QStringLiteral("item"));
        auto *layout = new QHBoxLayout(item);
        caption = new QLabel(QStringLiteral("Stop"), item);
        layout->addWidget(caption);
        item->setAccessibleName(caption->text());
        item->installEventFilter(&watcher);
        auto *outer = new QHBoxLayout(&window);
        outer->addWidget(item);
        window.resize(200, 60);
    }
    QAccessibleActionInterface *actions() const
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        return face ? face->actionInterface() : nullptr;
    }

    QWidget window;
    QWidget *item = nullptr;
    QLabel *caption = nullptr;
    ItemWatcher watcher;
};

} // namespace

TEST(AccessiblePressItem, PressActionPressesTheItemAsAClickDoes)
{
    PaintedItem marked;
    AccessiblePressItem::mark(marked.item);
    EXPECT_TRUE(AccessiblePressItem::isMarked(marked.item));
    marked.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marked.window));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(marked.item);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Stop"));
    ASSERT_NE(marked.actions(), nullptr);
    EXPECT_TRUE(
        marked.actions()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // What a mouse click does, and what the action does, reach the item's
    // filter alike: one left press, then its release.
    QTest::mouseClick(marked.caption, Qt::LeftButton);
    const QList<QEvent::Type> byMouse = marked.watcher.seen;
    marked.watcher.seen.clear();
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(marked.watcher.seen, byMouse);
    EXPECT_EQ(marked.watcher.leftPresses, 2);

    // An item that cannot be clicked is not pressed either.
    marked.item->setEnabled(false);
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    marked.item->setEnabled(true);
    marked.item->hide();
    marked.actions()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(marked.watcher.leftPresses, 2);

    // An item nobody marked stays a plain widget without a press.
    PaintedItem plain;
    plain.window.show();
    ASSERT_NE(plain.actions(), nullptr);
    EXPECT_FALSE(
        plain.actions()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_NE(QAccessible::queryAccessibleInterface(plain.item)->role(), QAccessible::Button);
}

TEST(ProportionalPictureLabel, KeepsThePicturesProportionsInAnyCell)
{
    QPixmap picture(20, 10);
    picture.fill(Qt::red);
    ProportionalPictureLabel label;
    label.setPicture(picture);
    EXPECT_EQ(label.sizeHint(), QLabel().sizeHint()) << "the picture does not size the label";

    const struct {
        QSize cell;
        QRect drawn;
    } cases[] = {
        {{300, 94}, {56, 0, 188, 94}}, // wide cell: full height, centred across
        {{40, 200}, {0, 90, 40, 20}},  // tall cell: full width, centred down
        {{20, 10}, {0, 0, 20, 10}},
    };
    for (const auto &c : cases) {
        label.resize(c.cell);
        EXPECT_EQ(label.pictureRect(), c.drawn) << c.cell.width() << "x" << c.cell.height();
    }

    // Drawn so: the cell's corner stays clear, the centre is the picture.
    label.resize(300, 94);
    QImage shot(label.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    label.render(&shot);
    EXPECT_EQ(QColor(shot.pixel(150, 47)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(10, 47)), QColor(Qt::red));
}

TEST(VWidgetButtonStateText, TheMarkerWorksWithoutAWarningFromQt)
{
    ScreenOverride screen{1920, 1080};
    WarningCapture warnings;
    WarningCapture::lines().clear();
    QWidget panel;
    panel.setStyleSheet(QStringLiteral("QWidget{color:#333333;}"));
    auto *layout = new QHBoxLayout(&panel);
    auto *button = new VWidgetButton;
    button->setObjectName(QStringLiteral("card"));
    button->setStateStyleText(QStringLiteral("QWidget#card\n{\n\tbackground: #6D6D6D;\n}\n"
                                             "QWidget#card:checked\n{\n\tdefault-checked:true;\n"
                                             "\tborder: 3px solid #009EA1;\n}\n"));
    EXPECT_FALSE(button->styleSheet().contains(QLatin1String("default-checked")));
    EXPECT_TRUE(button->styleSheet().contains(QLatin1String("#009EA1")));
    layout->addWidget(button);
    panel.resize(200, 100);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY_WITH_TIMEOUT(button->isCheckable(), 5000);
    EXPECT_TRUE(button->isChecked()) << "the marker still starts it checked";
    EXPECT_EQ(button->styleSheet().toStdString(),
              "QWidget#card{border: 3px solid #009EA1;background: #6D6D6D;}");
    EXPECT_TRUE(WarningCapture::lines().filter(QStringLiteral("Unknown property")).isEmpty())
        << WarningCapture::lines().join('\n').toStdString();
}
