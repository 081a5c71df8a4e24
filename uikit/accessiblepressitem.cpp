#include "uikit/accessiblepressitem.h"

#include "uikit/focusmark.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace
{
const char kMarker[] = "kivrunAccessiblePressItem";
const char kKeyboard[] = "kivrunAccessiblePressKeys";
// "selected" or "checked": the state the item is read with, set by the
// first call that gives it one.
const char kStateKind[] = "kivrunAccessiblePressKind";
const char kStateOn[] = "kivrunAccessiblePressOn";

bool hasKind(const QWidget *item, const char *kind)
{
    return item->property(kStateKind).toByteArray() == kind;
}

class PressItemInterface : public QAccessibleWidget
{
public:
    explicit PressItemInterface(QWidget *item) : QAccessibleWidget(item, QAccessible::Button) {}

    // A tab and an on/off item take the roles whose state a screen reader
    // reads: a page tab is spoken "selected" when picked, a check box
    // "checked" or "not checked" (a push button's state is never spoken).
    QAccessible::Role role() const override
    {
        if (hasKind(widget(), "selected")) {
            return QAccessible::PageTab;
        }
        return hasKind(widget(), "checked") ? QAccessible::CheckBox : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const bool on = widget()->property(kStateOn).toBool();
        if (hasKind(widget(), "selected")) {
            state.selectable = true;
            state.selected = on;
        } else if (hasKind(widget(), "checked")) {
            state.checkable = true;
            state.checked = on;
        }
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        AccessiblePressItem::press(widget());
    }

    QStringList keyBindingsForAction(const QString &) const override { return QStringList(); }
};

const char kTabList[] = "kivrunAccessibleTabList";

// The row that holds the tabs, so that a screen reader counts them as one
// list and places the current one in it.
class TabListInterface : public QAccessibleWidget
{
public:
    explicit TabListInterface(QWidget *row) : QAccessibleWidget(row, QAccessible::PageTabList) {}
};

QAccessibleInterface *pressItemFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QWidget *>(object);
    if (item && AccessiblePressItem::isMarked(item)) {
        return new PressItemInterface(item);
    }
    if (item && item->property(kTabList).toBool()) {
        return new TabListInterface(item);
    }
    return nullptr;
}

void installFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(pressItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Qt keeps the first interface it made for an object (a name set earlier
// makes one): a plain one made before the mark gives way.
template <typename Wanted> void replaceMadeInterface(QWidget *widget)
{
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<Wanted *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

// Space, Return and Enter on a keyboard item press it, once for a held key.
class KeyPresser : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
            return false;
        }
        auto *key = static_cast<QKeyEvent *>(event);
        if (!AccessiblePressItem::isPressKey(key)) {
            return false;
        }
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            AccessiblePressItem::press(static_cast<QWidget *>(watched));
        }
        return true;
    }
};

KeyPresser *keyPresser()
{
    static KeyPresser *presser = new KeyPresser(qApp);
    return presser;
}

void setState(QWidget *item, const char *kind, bool on)
{
    const bool hadKind = hasKind(item, kind);
    const bool was = item->property(kStateOn).toBool();
    item->setProperty(kStateKind, QByteArray(kind));
    item->setProperty(kStateOn, on);
    if (hadKind && was == on) {
        return;
    }
    QAccessible::State changed;
    if (qstrcmp(kind, "selected") == 0) {
        changed.selected = true;
    } else {
        changed.checked = true;
    }
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
    if (changed.selected) {
        // Qt's AT-SPI bridge drops a selected-state change but sends a
        // selection event as the item's new selected state.
        QAccessibleEvent selection(item, QAccessible::Selection);
        QAccessible::updateAccessibility(&selection);
    }
}
} // namespace

void AccessiblePressItem::mark(QWidget *item)
{
    installFactory();
    item->setProperty(kMarker, true);
    replaceMadeInterface<PressItemInterface>(item);
}

void AccessiblePressItem::markTabList(QWidget *row)
{
    installFactory();
    row->setProperty(kTabList, true);
    replaceMadeInterface<TabListInterface>(row);
}

bool AccessiblePressItem::isMarked(const QWidget *item)
{
    return item->property(kMarker).toBool();
}

void AccessiblePressItem::markForKeyboard(QWidget *item)
{
    mark(item);
    if (takesKeyboard(item)) {
        return;
    }
    item->setProperty(kKeyboard, true);
    item->setFocusPolicy(Qt::StrongFocus);
    FocusMark::install(item);
    item->installEventFilter(keyPresser());
}

bool AccessiblePressItem::takesKeyboard(const QWidget *item)
{
    return item->property(kKeyboard).toBool();
}

bool AccessiblePressItem::isPressKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return held == Qt::NoModifier && (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
                                      key->key() == Qt::Key_Enter);
}

void AccessiblePressItem::press(QWidget *item)
{
    if (!item || !item->isVisible() || !item->isEnabled()) {
        return;
    }
    const QPoint centre = item->rect().center();
    QWidget *under = item->childAt(centre);
    if (!under) {
        under = item;
    }
    const QPoint local = under->mapFrom(item, centre);
    const QPoint global = item->mapToGlobal(centre);
    // The release goes where the press went, unless the press took that
    // widget away (a closed window).
    QPointer<QWidget> target(under);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target.data(), &press);
    if (target) {
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target.data(), &release);
    }
}

void AccessiblePressItem::setSelected(QWidget *item, bool selected)
{
    setState(item, "selected", selected);
}

void AccessiblePressItem::setChecked(QWidget *item, bool checked)
{
    setState(item, "checked", checked);
}
