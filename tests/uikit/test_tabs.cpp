// The tab tiles, the share-mode tab strip and the click-to-position slider.

#include "core/settingsfiles.h"
#include "tests/uikit/screenoverride.h"
#include "uikit/myslider.h"
#include "uikit/selecttabitemwidget.h"
#include "uikit/tabchoosewidget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Sends made-up mouse and Qt events to the tab widgets and the slider, then reads back state,
// style sheets, fonts and the order of signals. Tiles of type 1 take their first state from the
// stored setting /other/volume, so a test that depends on that state writes the setting before it
// sets up the tile. Most tables build a new widget for each row. The release test of the strip is
// different: its rows share one strip, and each starts from the tab the row before left current.
const char kIcon[] = ":/res/res/icon.png";
const char kAltIcon[] = ":/res/ui/dailog_password_error.png";

// Finds a label by its object name at any depth inside the tile. The result is null if no such
// label exists and callers use it at once, so the tile has to keep the names label_text and
// label_icon.
QLabel *part(QWidget *tile, const char *name)
{
    return tile->findChild<QLabel *>(QLatin1String(name));
}

// The tile's style sheet is compared with this as plain text, so the blank after the colon and the
// closing semicolon count.
QString iconStyle(const char *path)
{
    return QStringLiteral("border-image: url(%1);").arg(QLatin1String(path));
}

// Both events go straight to the given widget, even where a child lies under the point (10, 10).
void press(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mousePress(widget, button, {}, QPoint(10, 10));
    QTest::mouseRelease(widget, button, {}, QPoint(10, 10));
}

// The names of the signals a tile or strip emits, in order.
QStringList *recordTile(TabChooseWidget &tile)
{
    // The caller owns the list. The lambdas hold only a bare pointer to it, so the tile must not
    // emit once the list is gone.
    auto *log = new QStringList;
    // Both signals write to one list, so the order between them can be compared. Two separate
    // spies would only show how often each one came.
    QObject::connect(&tile, &TabChooseWidget::clicked,
                     [log](int type) { *log << QStringLiteral("clicked %1").arg(type); });
    QObject::connect(&tile, &TabChooseWidget::checked,
                     [log](int type) { *log << QStringLiteral("checked %1").arg(type); });
    return log;
}

} // namespace

TEST(TabChooseWidget, PressesFollowTheType)
{
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), QStringLiteral("100"));
    // One press cannot tell a flip from a latch: types 4 and 3 both go from false to true. The
    // second press separates them, with false for type 4 and true for type 3.
    struct Case {
        int type;
        bool start;
        bool afterFirst;
        bool afterSecond;
    };
    // Types 1 and 4 flip, type 2 keeps its state, every other type becomes
    // checked; type 1 starts checked while the stored volume is above 0.
    const Case cases[] = {{1, true, false, true}, {4, false, true, false}, {2, false, false, false},
                          {3, false, true, true}, {5, false, true, true},  {6, false, true, true},
                          {0, false, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        TabChooseWidget tile;
        tile.setTabInfo(c.type, "Text", kIcon, kAltIcon, 1.0f, "default", 13);
        std::unique_ptr<QStringList> log(recordTile(tile));
        EXPECT_EQ(tile.isChecked(), c.start);
        press(&tile);
        EXPECT_EQ(tile.isChecked(), c.afterFirst);
        press(&tile);
        EXPECT_EQ(tile.isChecked(), c.afterSecond);
        const QString clicked = QStringLiteral("clicked %1").arg(c.type);
        const QString checked = QStringLiteral("checked %1").arg(c.type);
        // Every left press reports clicked and then checked, even for type 2, whose state stays
        // false. The number that checked carries is the tile's type and not its new state.
        EXPECT_EQ(*log, QStringList({clicked, checked, clicked, checked}));

        log->clear();
        press(&tile, Qt::RightButton);
        EXPECT_EQ(tile.isChecked(), c.afterSecond);
        EXPECT_TRUE(log->isEmpty());
        // The state is mirrored in a dynamic property, which is what a style sheet selector can
        // match, so it has to agree with isChecked() after every change.
        EXPECT_EQ(tile.property("checked").toBool(), c.afterSecond);
    }
}

// Type 1 uses its two icons the other way round from the other types: checked shows the first icon
// and unchecked the second. A missing text or icon for the checked state falls back to the normal
// one.
TEST(TabChooseWidget, CaptionAndIconShowTheState)
{
    struct Case {
        const char *name;
        int type;
        const char *checkedText;
        const char *icon;
        const char *altIcon;
        bool checked;
        const char *caption;
        const char *shownIcon;
    };
    const Case cases[] = {
        {"unchecked shows the text", 2, "Exit", kIcon, kAltIcon, false, "Text", kIcon},
        {"checked shows the checked text", 2, "Exit", kIcon, kAltIcon, true, "Exit", kAltIcon},
        {"an empty checked text falls back", 4, "", kIcon, kAltIcon, true, "Text", kAltIcon},
        {"an empty other icon falls back", 3, "", kIcon, "", true, "Text", kIcon},
        {"type 1 checked shows the icon", 1, "", kIcon, kAltIcon, true, "Text", kIcon},
        {"type 1 unchecked shows the other", 1, "", kIcon, kAltIcon, false, "Text", kAltIcon},
        {"no icon, no style", 3, "", "", "", false, "Text", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TabChooseWidget tile;
        tile.setTabInfo(c.type, "Text", c.icon, c.altIcon, 1.0f, "default", 13, c.checkedText);
        // Sets the state outright, so the type 1 rows do not depend on the volume an earlier test
        // left stored. Where the tile already has this state, the look must be right from
        // setTabInfo alone.
        tile.setChecked(c.checked);
        EXPECT_EQ(part(&tile, "label_text")->text(), QLatin1String(c.caption));
        // A null shownIcon asks for no style at all. QString treats a null and an empty string as
        // equal, so either passes.
        EXPECT_EQ(part(&tile, "label_icon")->styleSheet(),
                  c.shownIcon ? iconStyle(c.shownIcon) : QString());
        EXPECT_EQ(tile.property("variant").toString(), QStringLiteral("default"));
        EXPECT_EQ(part(&tile, "label_text")->property("variant").toString(),
                  QStringLiteral("default"));
    }
}

// The volumes 0 and 1 lie on the two sides of the limit, so the smallest volume above 0 already
// starts a tile checked. The state shows in three places: the icon, the background and the text
// colour.
TEST(TabChooseWidget, StoredVolumeSetsTheShareAudioStart)
{
    struct Case {
        const char *volume;
        bool checked;
        const char *shownIcon;
        const char *mainStyle;
        const char *textStyle;
    };
    const Case cases[] = {
        {"0", false, kAltIcon,
         "QWidget#widget_main { background: rgba(255, 255, 255, 0.4); border-radius: 10px; }",
         "QLabel#label_text { color: rgb(0, 0, 0); }"},
        {"1", true, kIcon,
         "QWidget#widget_main { background: rgba(0, 94, 184, 1); border-radius: 10px; }",
         "QLabel#label_text { color: rgb(255, 255, 255); }"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.volume);
        SettingsFiles::writeSetting(QStringLiteral("/other/volume"), QLatin1String(c.volume));
        TabChooseWidget first;
        TabChooseWidget second;
        // The second tile is set up while the first is alive, and must start from the stored
        // volume just as the first did.
        for (TabChooseWidget *tile : {&first, &second}) {
            tile->setTabInfo(1, "Share Audio", kIcon, kAltIcon, 1.0f, "primary", 13);
            EXPECT_EQ(tile->isChecked(), c.checked);
            EXPECT_EQ(part(tile, "label_icon")->styleSheet(), iconStyle(c.shownIcon));
            EXPECT_EQ(tile->findChild<QWidget *>("widget_main")->styleSheet(),
                      QLatin1String(c.mainStyle));
            EXPECT_EQ(part(tile, "label_text")->styleSheet(), QLatin1String(c.textStyle));
        }
    }
}

// Tiles of type 1 share their state when setChecked changes it, but not when one of them is
// pressed. The steps build on each other, so their order matters.
TEST(TabChooseWidget, ShareAudioTilesFormOneGroup)
{
    // A volume of 50 starts a, b and c checked, so that the press on a can make it differ from the
    // others.
    SettingsFiles::writeSetting(QStringLiteral("/other/volume"), QStringLiteral("50"));
    TabChooseWidget a;
    TabChooseWidget b;
    // Held by pointer so that this tile can be destroyed in the middle of the test while the
    // others live on.
    auto c = std::make_unique<TabChooseWidget>();
    TabChooseWidget stop;
    a.setTabInfo(1, "Share Audio", kIcon, kAltIcon, 1.0f, "primary", 13);
    // Setting up the same tile a second time must leave the group working as before.
    a.setTabInfo(1, "Share Audio", kIcon, kAltIcon, 1.0f, "primary", 13);
    b.setTabInfo(1, "Share Audio", kIcon, kAltIcon, 1.0f, "primary", 13);
    c->setTabInfo(1, "Share Audio", kIcon, kAltIcon, 1.0f, "primary", 13);
    // Type 5 is not part of the group. It starts unchecked and has to stay so when
    // setAllChecked(true) runs at the end.
    stop.setTabInfo(5, "Stop Sharing", kIcon, "", 1.0f, "danger", 13);

    // A press changes only the pressed tile.
    press(&a);
    EXPECT_FALSE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_TRUE(c->isChecked());

    // setChecked with the value the tile has leaves the others as they are.
    QSignalSpy clicks(&b, &TabChooseWidget::clicked);
    a.setChecked(false);
    EXPECT_TRUE(b.isChecked());

    // A change brings the whole group along, silently.
    b.setChecked(false);
    // The press had already unchecked a, so c is the tile that shows the change spreading from b.
    EXPECT_FALSE(a.isChecked());
    EXPECT_FALSE(c->isChecked());
    // The look has to follow the state: a type 1 tile that is unchecked through the group shows
    // its second icon too.
    EXPECT_EQ(part(c.get(), "label_icon")->styleSheet(), iconStyle(kAltIcon));
    EXPECT_EQ(clicks.count(), 0);

    // A destroyed tile leaves the group.
    c.reset();
    // Walks the group after one member is gone, so an entry left behind for c would be used here.
    TabChooseWidget::setAllChecked(true);
    EXPECT_TRUE(a.isChecked());
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(stop.isChecked());
}

TEST(TabChooseWidget, CaptionAndIconScale)
{
    // Sizes are cut down to whole pixels, not rounded: 13 x 0.75 = 9.75 gives 9, and 13 x 4/3 =
    // 17.3 gives 17. The icon starts from 16 pixels a side, so 4/3 gives 21.3 and so 21.
    const struct {
        int fontSize;
        float scale;
        int pixels;
        int iconSide;
    } cases[] = {
        {13, 0.75f, 9, 12}, {13, 1.0f, 13, 16}, {13, 4.0f / 3.0f, 17, 21}, {20, 1.5f, 30, 24}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        TabChooseWidget tile;
        tile.setTabInfo(3, "Switch Source", kIcon, "", c.scale, "default", c.fontSize);
        const QFont font = part(&tile, "label_text")->font();
        EXPECT_EQ(font.pixelSize(), c.pixels);
        EXPECT_EQ(font.weight(), QFont::Normal);
        EXPECT_EQ(part(&tile, "label_icon")->size(), QSize(c.iconSide, c.iconSide));
        // The minimum is set as well as the size, so a layout cannot squeeze the icon below it.
        EXPECT_EQ(part(&tile, "label_icon")->minimumSize(), QSize(c.iconSide, c.iconSide));
    }
}

TEST(TabChooseWidget, LanguageChangeKeepsTheCaption)
{
    TabChooseWidget tile;
    tile.setTabInfo(2, "Full Screen", kIcon, "", 1.0f, "default", 13, "Exit Full Screen");
    tile.setChecked(true);
    QEvent change(QEvent::LanguageChange);
    // sendEvent returns only after the tile has handled the event, so the caption can be read at
    // once. A handler that put back the plain text would show Full Screen on a checked tile.
    QApplication::sendEvent(&tile, &change);
    EXPECT_EQ(part(&tile, "label_text")->text(), QStringLiteral("Exit Full Screen"));
}

namespace
{

// Records three signals of a strip in one list, so their order can be compared. The lambdas
// capture this object and the strip by address, so a log must stay where it was built and must not
// be copied.
struct StripLog {
    QStringList events;
    explicit StripLog(SelectTabItemWidget &strip)
    {
        QObject::connect(&strip, &SelectTabItemWidget::tabClicked,
                         [this](int t) { events << QStringLiteral("tabClicked %1").arg(t); });
        QObject::connect(&strip, &SelectTabItemWidget::currentTabChanged, [this](int t) {
            events << QStringLiteral("currentTabChanged %1").arg(t);
        });
        // The first number is 1 when the widget passed along is the one tabWidget() gives for that
        // tab. So "currentWidgetChanged 1 2" means tab 2 with its matching widget.
        QObject::connect(&strip, &SelectTabItemWidget::currentWidgetChanged,
                         [this, &strip](QWidget *w, int t) {
                             events << QStringLiteral("currentWidgetChanged %1 %2")
                                           .arg(w == strip.tabWidget(t))
                                           .arg(t);
                         });
    }
};

int captionPixels(const SelectTabItemWidget &strip)
{
    return strip.tabLabel(0)->font().pixelSize();
}

} // namespace

// The rows depend on their order: the strip goes from tab 0 to 1 and then to 2, and the remaining
// rows must leave it at 2. A left release on the current tab still reports tabClicked, but no
// change.
TEST(SelectTabItemWidget, ReleasesSelectTheirTab)
{
    SelectTabItemWidget strip;
    StripLog log(strip);
    ASSERT_EQ(strip.currentTab(), 0);
    EXPECT_TRUE(log.events.isEmpty());

    struct Case {
        const char *name;
        QWidget *target;
        Qt::MouseButton button;
        bool pressOnly;
        int current;
        QStringList events;
    };
    const Case cases[] = {
        {"a caption",
         strip.tabLabel(1),
         Qt::LeftButton,
         false,
         1,
         {"tabClicked 1", "currentTabChanged 1", "currentWidgetChanged 1 1"}},
        {"an empty part of a tab",
         strip.tabWidget(2),
         Qt::LeftButton,
         false,
         2,
         {"tabClicked 2", "currentTabChanged 2", "currentWidgetChanged 1 2"}},
        {"the current tab's indicator",
         strip.tabIndicator(2)->findChild<QLabel *>(),
         Qt::LeftButton,
         false,
         2,
         {"tabClicked 2"}},
        {"the current tab again", strip.tabLabel(2), Qt::LeftButton, false, 2, {"tabClicked 2"}},
        {"a right-button release", strip.tabLabel(0), Qt::RightButton, false, 2, {}},
        {"a press alone", strip.tabLabel(0), Qt::LeftButton, true, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.events.clear();
        if (c.pressOnly) {
            QTest::mousePress(c.target, c.button, {}, QPoint(2, 2));
        } else {
            // No press comes before this release, so the release alone must select. It is sent to
            // the caption, tab or line itself, and the strip has to learn of it from there.
            QTest::mouseRelease(c.target, c.button, {}, QPoint(2, 2));
        }
        EXPECT_EQ(strip.currentTab(), c.current);
        EXPECT_EQ(log.events, c.events);
        for (int tab = 0; tab < 3; ++tab) {
            // The strip is never shown here, so isVisible() would be false for every indicator.
            // isVisibleTo() tells whether it would appear if the strip did.
            EXPECT_EQ(strip.tabIndicator(tab)->isVisibleTo(&strip), tab == c.current) << tab;
            EXPECT_EQ(strip.tabLabel(tab)->styleSheet(),
                      QStringLiteral("background: transparent; color: %1;")
                          .arg(tab == c.current ? "#1A1E21" : "#8C969D"));
        }
    }
    EXPECT_EQ(strip.currentWidget(), strip.tabWidget(2));
}

TEST(SelectTabItemWidget, SetCurrentTabIgnoresOtherValues)
{
    SelectTabItemWidget strip;
    StripLog log(strip);
    // The tabs are 0 to 2, so 3 and -1 lie just outside, and 0 is already current. None of them
    // may change the tab or emit anything.
    for (int value : {3, -1, 0}) {
        strip.setCurrentTab(value);
        EXPECT_EQ(strip.currentTab(), 0) << value;
    }
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(strip.tabWidget(3), nullptr);
    EXPECT_EQ(strip.tabLabel(-1), nullptr);
    EXPECT_EQ(strip.tabIndicator(3), nullptr);
    strip.setCurrentTab(1);
    // A change made by code reports the new tab and widget but no tabClicked, which comes only
    // with a release.
    EXPECT_EQ(log.events, QStringList({"currentTabChanged 1", "currentWidgetChanged 1 1"}));
}

// The scale is the screen width over the design width, and the 13 pixel caption is cut down to a
// whole number: 2560 / 1920 x 13 = 17.3 gives 17, and 1440 / 1920 x 13 = 9.75 gives 9.
TEST(SelectTabItemWidget, CaptionsFollowTheScreen)
{
    struct Case {
        int width;
        int height;
        int pixels;
    };
    // Portrait screens are designed 1080 wide, landscape ones 1920.
    const Case cases[] = {{1080, 1920, 13}, {2560, 1440, 17}, {1920, 1080, 13}, {1440, 900, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The override has to stand before the strip is built, because the caption already has its
        // size after construction.
        ScreenOverride screen(c.width, c.height);
        SelectTabItemWidget strip;
        EXPECT_EQ(captionPixels(strip), c.pixels);
        EXPECT_EQ(strip.tabLabel(2)->font().weight(), QFont::Bold);
    }

    ScreenOverride screen(1920, 1080);
    SelectTabItemWidget strip;
    ASSERT_EQ(captionPixels(strip), 13);
    // Changes the screen under a living strip. The caption is expected to follow once the desktop
    // reports the resize below.
    ScreenMetrics::setOverride(QRect(0, 0, 2560, 1440));
    // The desktop's own signal, whichever screen it names.
    QMetaObject::invokeMethod(QApplication::desktop(), "resized", Q_ARG(int, 1));
    EXPECT_EQ(captionPixels(strip), 17);
}

TEST(SelectTabItemWidget, PictureShowsTheCurrentTabsLine)
{
    ScreenOverride screen(1920, 1080);
    SelectTabItemWidget strip;
    strip.resize(920, 48);
    strip.setCurrentTab(1);
    // Showing the strip runs its layouts, so the positions read below are the final ones.
    strip.show();
    const QImage image = strip.grab().toImage();
    // grab() gives an image in device pixels. This size makes sure that one widget unit is one
    // pixel, so widget positions can be used in the image.
    ASSERT_EQ(image.size(), QSize(920, 48));
    // The label's geometry is relative to the indicator, so it is moved by the indicator's own
    // place in the strip.
    const QRect line = strip.tabIndicator(1)->findChild<QLabel *>()->geometry().translated(
        strip.tabIndicator(1)->mapTo(&strip, QPoint(0, 0)));
    // An empty line would have no meaningful centre to take a colour from.
    ASSERT_GT(line.width(), 0);
    ASSERT_GT(line.height(), 0);
    const QColor onLine = image.pixelColor(line.center());
    EXPECT_GT(onLine.blue(), 150);
    EXPECT_LT(onLine.red(), 60);
    // The same spot under the other tabs shows the strip's light body.
    for (int tab : {0, 2}) {
        // Moves the spot by one tab width to the left for tab 0 and to the right for tab 2, which
        // relies on the tabs being equally wide.
        const QPoint spot = line.center() + QPoint((tab - 1) * strip.tabWidget(1)->width(), 0);
        const QColor body = image.pixelColor(spot);
        EXPECT_GT(body.red(), 200) << tab;
        EXPECT_GT(body.green(), 200) << tab;
    }
}

// The value is the pressed share of the length, cut down and kept within the range. Vertical
// sliders count from the bottom: 50 of 200 gives 150 / 200 = 75, and 199 gives 0.5 and so 0.
// Horizontal ones count from the left: 299 of 300 gives 99.7 and so 99, and 320 would give 106 and
// is held at 100.
TEST(MySlider, PressMovesToThePosition)
{
    struct Case {
        Qt::Orientation orientation;
        int length;
        int at;
        int value;
    };
    const Case cases[] = {
        {Qt::Vertical, 200, 50, 75},    {Qt::Vertical, 200, 0, 100},
        {Qt::Vertical, 200, 199, 0},    {Qt::Vertical, 200, -10, 100},
        {Qt::Horizontal, 300, 299, 99}, {Qt::Horizontal, 300, 150, 50},
        {Qt::Horizontal, 300, 0, 0},    {Qt::Horizontal, 300, 320, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at);
        MySlider slider;
        slider.setOrientation(c.orientation);
        slider.setRange(0, 100);
        // No row expects 30, so each press has to move the slider and valueChanged has to come at
        // least once.
        slider.setValue(30);
        if (c.orientation == Qt::Vertical) {
            slider.resize(20, c.length);
        } else {
            slider.resize(c.length, 20);
        }
        QSignalSpy changes(&slider, &QSlider::valueChanged);
        const QPoint at = c.orientation == Qt::Vertical ? QPoint(10, c.at) : QPoint(c.at, 10);
        QTest::mousePress(&slider, Qt::LeftButton, {}, at);
        EXPECT_EQ(slider.value(), c.value);
        QTest::mouseRelease(&slider, Qt::LeftButton, {}, at);
        // The release must not move the value again, for example by letting the base class place
        // the handle anew.
        EXPECT_EQ(slider.value(), c.value);
        EXPECT_GE(changes.count(), 1);
    }
}

TEST(MySlider, OtherButtonsDoNotMoveIt)
{
    MySlider slider;
    slider.setOrientation(Qt::Vertical);
    slider.setRange(0, 100);
    slider.setValue(30);
    slider.resize(20, 200);
    QTest::mousePress(&slider, Qt::RightButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&slider, Qt::RightButton, {}, QPoint(10, 10));
    // A left press at this point would give (200 - 10) / 200 = 95, so an unchanged 30 shows that
    // the right button was ignored.
    EXPECT_EQ(slider.value(), 30);
}

TEST(MySlider, PressStartsADragOfTheHandle)
{
    MySlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(300, 20);
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(150, 10));
    ASSERT_EQ(slider.value(), 50);
    EXPECT_TRUE(slider.isSliderDown());
    // The move names no button of its own but lists the left one as held. Qt drops moves without a
    // held button for a widget that does not track the mouse.
    QMouseEvent move(QEvent::MouseMove, QPointF(250, 10), slider.mapToGlobal(QPoint(250, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&slider, &move);
    // By its share of the length, 250 of 300 would be 83. While dragging, the size of the handle
    // can shift the value a little, so only a lower bound is checked.
    EXPECT_GT(slider.value(), 75);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(250, 10));
    EXPECT_FALSE(slider.isSliderDown());
}
