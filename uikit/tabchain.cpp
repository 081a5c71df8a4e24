#include "uikit/tabchain.h"

#include <QWidget>

#include <algorithm>

namespace
{
bool takesTab(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The focusable widgets inside `container`, as the focus chain has them.
QList<QWidget *> insideOf(QWidget *container)
{
    QList<QWidget *> found;
    for (QWidget *next = container->nextInFocusChain(); next && next != container;
         next = next->nextInFocusChain()) {
        if (container->isAncestorOf(next) && takesTab(next) && !found.contains(next)) {
            found << next;
        }
    }
    return found;
}
} // namespace

QList<QWidget *> TabChain::expand(const QList<QWidget *> &entries)
{
    QList<QWidget *> widgets;
    for (QWidget *entry : entries) {
        if (!entry) {
            continue;
        }
        const QList<QWidget *> stand = takesTab(entry) ? QList<QWidget *>{entry} : insideOf(entry);
        for (QWidget *widget : stand) {
            if (!widgets.contains(widget)) {
                widgets << widget;
            }
        }
    }
    return widgets;
}

void TabChain::order(const QList<QWidget *> &entries)
{
    QList<QWidget *> widgets = expand(entries);
    // A control taken out to a window of its own (a view gone full screen)
    // has a chain of its own for the while.
    if (!widgets.isEmpty()) {
        const QWidget *top = widgets.first()->window();
        widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                     [top](const QWidget *w) { return w->window() != top; }),
                      widgets.end());
    }
    for (int i = 1; i < widgets.size(); ++i) {
        QWidget::setTabOrder(widgets.at(i - 1), widgets.at(i));
    }
}

QWidget *TabChain::firstReachable(const QList<QWidget *> &entries)
{
    for (QWidget *widget : expand(entries)) {
        if (widget->isVisibleTo(widget->window()) && widget->isEnabled()) {
            return widget;
        }
    }
    return nullptr;
}
