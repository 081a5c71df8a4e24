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

    QAccessible::Role role() const override
    {
        return hasKind(widget(), "selected") ? QAccessible::PageTab : QAccessible::Button;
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

QAccessibleInterface *pressItemFactory(const QString &, QObject *object)
{
    auto *item = qobject_cast<QWidget *>(object);
    if (item && AccessiblePressItem::isMarked(item)) {
        return new PressItemInterface(item);
    }
    return nullptr;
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
}
} // namespace

void AccessiblePressItem::mark(QWidget *item)
{
    static const bool installed = [] {
        QAccessible::installFactory(pressItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
    item->setProperty(kMarker, true);
    // Qt keeps the first interface it made for an object (a name set
    // earlier makes one): a plain one made before the mark gives way.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(item);
    if (made && !dynamic_cast<PressItemInterface *>(made)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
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
