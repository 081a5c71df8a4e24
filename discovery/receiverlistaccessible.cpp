/*
 * Presents the receiver list and its rows to assistive technology. Qt hands the factory a class
 * name and an object and gets back a list or row interface. The list finds its children by
 * scanning the item view afresh on each call, so no stored order can go stale, and a row finds its
 * list by walking up its parents.
 */
#include "discovery/receiverlistaccessible.h"

#include <QListWidget>

namespace
{
// Compared with Qt class names in the factory and in the parent walk; a renamed widget class would
// no longer match.
const char kListClass[] = "OvelaDeviceListView";
const char kRowClass[] = "OvelaDeviceItemWidget";

QAccessibleInterface *receiverFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    if (className == QLatin1String(kListClass)) {
        if (auto *list = qobject_cast<QListWidget *>(object)) {
            return new ReceiverListInterface(list);
        }
    }
    if (className == QLatin1String(kRowClass)) {
        return new ReceiverRowInterface(static_cast<QWidget *>(object));
    }
    return nullptr;
}
} // namespace

namespace ReceiverListAccessible
{
void install()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(receiverFactory);
    }
}
} // namespace ReceiverListAccessible

ReceiverListInterface::ReceiverListInterface(QListWidget *list)
    : QAccessibleWidget(list, QAccessible::List)
{
}

QListWidget *ReceiverListInterface::list() const
{
    return static_cast<QListWidget *>(widget());
}

// The index counts only shown rows that have a widget: with row 1 hidden, index 1 gives row 2. A
// negative or too large index gives null.
QWidget *ReceiverListInterface::rowAt(int index) const
{
    QListWidget *view = list();
    int found = -1;
    for (int row = 0; row < view->count(); ++row) {
        QWidget *widget = view->isRowHidden(row) ? nullptr : view->itemWidget(view->item(row));
        if (widget && ++found == index) {
            return widget;
        }
    }
    return nullptr;
}

// Must filter rows just as rowAt() does, or the last indexes would lead to no child.
int ReceiverListInterface::childCount() const
{
    QListWidget *view = list();
    int rows = 0;
    for (int row = 0; row < view->count(); ++row) {
        rows += (!view->isRowHidden(row) && view->itemWidget(view->item(row))) ? 1 : 0;
    }
    return rows;
}

QAccessibleInterface *ReceiverListInterface::child(int index) const
{
    QWidget *row = rowAt(index);
    return row ? QAccessible::queryAccessibleInterface(row) : nullptr;
}

int ReceiverListInterface::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child) {
        return -1;
    }
    const int rows = childCount();
    for (int index = 0; index < rows; ++index) {
        // Compares the widgets, not the interface pointers.
        if (rowAt(index) == child->object()) {
            return index;
        }
    }
    return -1;
}

ReceiverRowInterface::ReceiverRowInterface(QWidget *row)
    : QAccessibleWidget(row, QAccessible::ListItem)
{
}

QAccessibleInterface *ReceiverRowInterface::parent() const
{
    // Placed on the list's viewport; the list is what holds it.
    for (QWidget *up = widget()->parentWidget(); up; up = up->parentWidget()) {
        if (up->inherits(kListClass)) {
            return QAccessible::queryAccessibleInterface(up);
        }
    }
    return QAccessibleWidget::parent();
}
