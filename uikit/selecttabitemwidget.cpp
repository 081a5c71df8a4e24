/*
 * Builds the tab strip and keeps one tab current. Form creates the widgets and keeps them by tab
 * index; the strip filters the events of every container and its descendants, and tabOf maps the
 * object of an event back to its tab. A left release ends in setCurrentTab, which stores the
 * index, lets refreshTabs restyle all the tabs from it and then emits the change signals. An arrow
 * key hands the focus and a press to the neighbouring container.
 */
#include "uikit/selecttabitemwidget.h"

#include "core/screenmetrics.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/formhelpers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace
{
constexpr int kTabCount = 3;

// Spacers of rows without a height of their own, so that the 3-pixel
// indicator row of the 48-pixel strip keeps its share.
QSpacerItem *rowSpacer()
{
    return new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

QSpacerItem *columnSpacer()
{
    return new QSpacerItem(0, 15, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Names and caption-row stretches of the three tabs.
struct TabShape {
    const char *column;
    const char *labelRow;
    const char *indicatorRow;
    const char *indicatorColumn;
    // Shares of the left spacer, the caption and the right spacer. Equal outer shares keep the
    // caption centred, and the longest text has the largest middle share, 86 of 306.
    int labelStretch[3];
};
const TabShape kShapes[kTabCount] = {
    {"verticalLayout_window",
     "horizontalLayout_window_label",
     "horizontalLayout_window_indicator",
     "verticalLayout_window_indicator",
     {130, 47, 130}},
    {"verticalLayout_display",
     "horizontalLayout_display_label",
     "horizontalLayout_display_indicator",
     "verticalLayout_display_indicator",
     {132, 43, 132}},
    {"verticalLayout_extend",
     "horizontalLayout_extend_label",
     "horizontalLayout_extend_indicator",
     "verticalLayout_extend_indicator",
     {110, 86, 110}},
};
} // namespace

// The arrays are indexed by tab and hold nulls until setupUi has run, so it must come before any
// other use. The labels belong to their parent widgets; the pointers here are for lookup and
// delete nothing.
struct SelectTabItemWidget::Form {
    QWidget *containers[kTabCount] = {};
    QLabel *captions[kTabCount] = {};
    QWidget *indicatorRows[kTabCount] = {};
    QLabel *indicators[kTabCount] = {};

    void setupUi(QWidget *strip)
    {
        strip->setObjectName(QStringLiteral("SelectTabItemWidget"));
        strip->resize(920, 48);
        // The rule names the strip's object name, so the border and the half-transparent white
        // stay on the strip and are not repeated on the widgets inside it.
        strip->setStyleSheet(
            QStringLiteral("QWidget#SelectTabItemWidget {\n    background: rgba(255, 255, 255, "
                           "0.5);\n    border: 1px solid rgba(255, 255, 255, 0.65);\n    "
                           "border-radius: 8px;\n}"));
        auto *horizontalLayout = FormHelpers::box<QHBoxLayout>(strip, "horizontalLayout");
        for (int tab = 0; tab < kTabCount; ++tab) {
            const TabShape &shape = kShapes[tab];
            // Object names are numbered by role: tab 1 gets widget_2 as container, widget_5 as
            // caption row and widget_8 as indicator row, with label_2 as caption and label_5 as
            // indicator.
            QWidget *container =
                FormHelpers::widget(strip, QStringLiteral("widget_%1").arg(tab + 1));
            containers[tab] = container;
            horizontalLayout->addWidget(container);
            auto *column = FormHelpers::box<QVBoxLayout>(container, shape.column);

            QWidget *labelRow =
                FormHelpers::widget(container, QStringLiteral("widget_%1").arg(tab + 4));
            auto *labelLayout = FormHelpers::box<QHBoxLayout>(labelRow, shape.labelRow);
            QLabel *caption = new QLabel(labelRow);
            caption->setObjectName(QStringLiteral("label_%1").arg(tab + 1));
            QFont font(QStringLiteral("Microsoft YaHei UI"), 9);
            font.setBold(true);
            caption->setFont(font);
            caption->setAlignment(Qt::AlignCenter);
            captions[tab] = caption;
            labelLayout->addItem(rowSpacer());
            labelLayout->addWidget(caption);
            labelLayout->addItem(rowSpacer());
            FormHelpers::setStretches(
                labelLayout, {shape.labelStretch[0], shape.labelStretch[1], shape.labelStretch[2]});

            QWidget *indicatorRow =
                FormHelpers::widget(container, QStringLiteral("widget_%1").arg(tab + 7));
            indicatorRows[tab] = indicatorRow;
            auto *indicatorLayout = FormHelpers::box<QHBoxLayout>(indicatorRow, shape.indicatorRow);
            // Made without a parent because it is nested: addLayout below hands it to the
            // indicator row's layout.
            auto *indicatorColumn = FormHelpers::box<QVBoxLayout>(nullptr, shape.indicatorColumn);
            QLabel *indicator = new QLabel(indicatorRow);
            indicator->setObjectName(QStringLiteral("label_%1").arg(tab + 4));
            // The label shows just a border image and no text; a one-point font keeps any height
            // it derives from its font from widening the thin row.
            QFont tiny = indicator->font();
            tiny.setPointSize(1);
            indicator->setFont(tiny);
            indicator->setStyleSheet(
                QStringLiteral("border-image:url(:/Norvane/res/Norvane/line.png);"));
            indicators[tab] = indicator;
            indicatorColumn->addWidget(indicator);
            indicatorLayout->addItem(rowSpacer());
            indicatorLayout->addLayout(indicatorColumn);
            indicatorLayout->addItem(rowSpacer());
            // The line takes 60 of 306 shares, about a fifth of the tab's width, centred between
            // equal spacers.
            FormHelpers::setStretches(indicatorLayout, {123, 60, 123});

            column->addItem(columnSpacer());
            column->addWidget(labelRow);
            column->addWidget(indicatorRow);
            column->addItem(columnSpacer());
            FormHelpers::setStretches(column, {15, 15, 3, 15});
        }
        retranslateUi(strip);
    }

    void retranslateUi(QWidget *strip)
    {
        strip->setWindowTitle(QCoreApplication::translate("SelectTabItemWidget", "Form"));
        captions[0]->setText(QCoreApplication::translate("SelectTabItemWidget", "Window"));
        captions[1]->setText(QCoreApplication::translate("SelectTabItemWidget", "Display"));
        captions[2]->setText(QCoreApplication::translate("SelectTabItemWidget", "Extend Display"));
        for (QLabel *indicator : indicators) {
            indicator->setText(QString());
        }
    }
};

SelectTabItemWidget::SelectTabItemWidget(QWidget *parent)
    : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
    // A QWidget subclass does not draw a style sheet's background by itself; without this
    // attribute the strip's rule from setupUi would not show.
    setAttribute(Qt::WA_StyledBackground);
    // The desktop's resized signal is deprecated in favour of QScreen's, but
    // it is the one that names the screen the slot is handed.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(QApplication::desktop(), &QDesktopWidget::resized, this,
            &SelectTabItemWidget::rezieWindow);
    QT_WARNING_POP
    for (QWidget *container : m_form->containers) {
        // Mouse events go to the innermost widget under the pointer, so the filter is needed on
        // every descendant. findChildren searches recursively but leaves out the container itself,
        // hence the prepend. A widget added to a tab after this loop would be neither filtered nor
        // given the cursor.
        QList<QWidget *> watched = container->findChildren<QWidget *>();
        watched.prepend(container);
        for (QWidget *widget : watched) {
            widget->installEventFilter(this);
            widget->setCursor(Qt::PointingHandCursor);
        }
        // A screen reader presses a tab as the mouse does, under its caption;
        // Tab reaches each tab, and Space or Return press it.
        AccessiblePressItem::markForKeyboard(container);
    }
    // The strip is the tabs' list, where a screen reader says which is
    // picked.
    AccessiblePressItem::markTabList(this);
    setScale(float(ScreenMetrics::uiScaleFactor()));
    // The index is 0 already, so no change signal is emitted; the call is here for refreshTabs,
    // which gives the tabs their first styles, indicator visibility and accessible names.
    setCurrentTab(0);
}

// Defined here, where Form is a complete type, as the unique_ptr needs in order to delete it.
SelectTabItemWidget::~SelectTabItemWidget() = default;

int SelectTabItemWidget::currentTab() const
{
    return m_currentTab;
}

void SelectTabItemWidget::setScale(float scale)
{
    for (QLabel *caption : m_form->captions) {
        QFont font = caption->font();
        // The pixel size replaces the point size given in setupUi. The cast drops the fraction: a
        // scale of 1.25 gives 16.25 and so 16 pixels, 1.5 gives 19.5 and so 19.
        font.setPixelSize(int(13.0f * scale));
        font.setWeight(QFont::Bold);
        caption->setFont(font);
    }
}

QWidget *SelectTabItemWidget::tabWidget(int type) const
{
    // Callers rely on the null for a bad index: setCurrentTab ignores such a request, and the
    // arrow keys find the ends of the strip by asking for tab -1 or 3.
    return type >= 0 && type < kTabCount ? m_form->containers[type] : nullptr;
}

QLabel *SelectTabItemWidget::tabLabel(int type) const
{
    return type >= 0 && type < kTabCount ? m_form->captions[type] : nullptr;
}

QWidget *SelectTabItemWidget::tabIndicator(int type) const
{
    return type >= 0 && type < kTabCount ? m_form->indicatorRows[type] : nullptr;
}

QWidget *SelectTabItemWidget::currentWidget() const
{
    return tabWidget(m_currentTab);
}

void SelectTabItemWidget::setCurrentTab(int type)
{
    QWidget *container = tabWidget(type);
    if (!container) {
        return;
    }
    // The index is stored and the tabs are restyled before the signals go out, so a slot that
    // reads currentTab() or currentWidget() sees the new tab. Picking the current tab again
    // restyles but emits nothing.
    const int old = m_currentTab;
    m_currentTab = type;
    refreshTabs();
    if (old != type) {
        emit currentTabChanged(type);
        emit currentWidgetChanged(container, type);
    }
}

void SelectTabItemWidget::rezieWindow(int)
{
    setScale(float(ScreenMetrics::uiScaleFactor()));
}

void SelectTabItemWidget::refreshTabs()
{
    for (int tab = 0; tab < kTabCount; ++tab) {
        const bool selected = tab == m_currentTab;
        m_form->containers[tab]->setStyleSheet(
            selected ? QStringLiteral("background: rgba(255, 255, 255, 0.06);")
                     : QStringLiteral("background: transparent;"));
        // A style sheet without a selector applies to child widgets as well. The caption therefore
        // sets its own transparent background, or it would add another layer of the container's
        // tint.
        m_form->captions[tab]->setStyleSheet(
            QStringLiteral("background: transparent; color: %1;")
                .arg(selected ? QStringLiteral("#1A1E21") : QStringLiteral("#8C969D")));
        // A hidden row drops out of the column's layout, and its share of the height goes to the
        // other rows.
        m_form->indicatorRows[tab]->setVisible(selected);
        m_form->containers[tab]->setAccessibleName(m_form->captions[tab]->text());
        AccessiblePressItem::setSelected(m_form->containers[tab], selected);
    }
}

// Climbs from the object through its parents until it meets a container: for label_2 the path is
// widget_5, then widget_2, which is tab 1. An object outside the containers, the strip included,
// gives -1.
int SelectTabItemWidget::tabOf(QObject *watched) const
{
    for (int tab = 0; tab < kTabCount; ++tab) {
        for (QObject *object = watched; object; object = object->parent()) {
            if (object == m_form->containers[tab]) {
                return tab;
            }
        }
    }
    return -1;
}

bool SelectTabItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int tab = tabOf(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        const int step = key == Qt::Key_Left || key == Qt::Key_Up      ? -1
                         : key == Qt::Key_Right || key == Qt::Key_Down ? 1
                                                                       : 0;
        if (tab >= 0 && step != 0 && watched == m_form->containers[tab]) {
            // The arrows move to the next tab and pick it, as a click on it
            // does; they stop at the ends.
            QWidget *next = tabWidget(tab + step);
            if (next) {
                next->setFocus(Qt::TabFocusReason);
                AccessiblePressItem::press(next);
            }
            // The key is consumed even at an end, where there is no next tab, so it does not
            // travel on to the parent widgets.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const int tab = tabOf(watched);
        if (tab >= 0) {
            // At this point currentTab() is still the old one, so a slot can tell a click on the
            // current tab from a change.
            emit tabClicked(tab);
            setCurrentTab(tab);
            // An unconsumed release would pass from the caption to its row and on to the
            // container, which are filtered too, and one click would be reported several times.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SelectTabItemWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The captions must be translated first, because refreshTabs copies their text into the
        // accessible names.
        m_form->retranslateUi(this);
        refreshTabs();
    }
    QWidget::changeEvent(event);
}
