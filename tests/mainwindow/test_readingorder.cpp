// The keyboard's reading order names each page's controls by hand: a control
// added to a page's form that the list leaves out would sit outside the order
// a screen reader user walks. Every control of every page that Tab reaches
// and that a press acts on lies in one of the page's entries.

#include "tests/mainwindow/windowfixture.h"

#include "uikit/accessiblepressitem.h"

#include <QAbstractButton>
#include <QStackedWidget>

#include <algorithm>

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
    QStackedWidget *pages = form().stackedWidget;
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        SCOPED_TRACE(page->objectName().toStdString());
        const QList<QWidget *> entries = window->pageControls(page);
        QStringList missing;
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            if (!focusablePressable(widget)) {
                continue;
            }
            const bool listed = std::any_of(entries.begin(), entries.end(), [&](QWidget *entry) {
                return entry && (entry == widget || entry->isAncestorOf(widget));
            });
            if (!listed) {
                missing << widget->objectName();
            }
        }
        EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(", ")).toStdString();
    }
}
