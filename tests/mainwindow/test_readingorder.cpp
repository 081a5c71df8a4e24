// The keyboard's reading order names each page's controls by hand: a control
// added to a page's form that the list leaves out would sit outside the order
// a screen reader user walks. Every control of every page that Tab reaches
// and that a press acts on is one of the page's entries, or lies in an entry
// that takes no focus itself (a list, a tab bar: it stands for what it holds).
// An entry that takes the focus stands for itself only, as the Tab chain
// has it; and the page itself stands for nothing, or its list would hold
// every control on it whatever the list names.

#include "tests/mainwindow/windowfixture.h"

#include "discovery/deviceswidget.h"
#include "uikit/accessiblepressitem.h"
#include "uikit/tabchain.h"

#include <QAbstractButton>
#include <QStackedWidget>

namespace
{

class ReadingOrderTest : public WindowFixture
{
};

// Tab reaches it, and a click or Space acts on it.
bool focusablePressable(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) &&
           (qobject_cast<const QAbstractButton *>(widget) || AccessiblePressItem::isMarked(widget));
}

} // namespace

TEST_F(ReadingOrderTest, EveryPressableControlOfAPageIsInItsReadingOrder)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    build();
    // A receiver found, so that the device page holds its row's Connect too.
    const DiscoveredDeviceList found{{QStringLiteral("Room"), QStringLiteral("127.0.0.50"), "0x1"}};
    window->devicesWidget()->updateDevices(&found);
    QStackedWidget *pages = form().stackedWidget;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        SCOPED_TRACE(page->objectName().toStdString());
        QList<QWidget *> entries = window->pageControls(page);
        entries.removeAll(page);
        const QList<QWidget *> listed = TabChain::expand(entries);
        QStringList missing;
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (focusablePressable(widget) && !listed.contains(widget)) {
                missing << widget->objectName() + QLatin1Char('/') +
                               QLatin1String(widget->metaObject()->className());
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    }
}
