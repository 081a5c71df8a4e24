#include "uikit/accessiblepressitem.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace
{
const char kMarker[] = "kivrunAccessiblePressItem";

class PressItemInterface : public QAccessibleWidget
{
public:
    explicit PressItemInterface(QWidget *item) : QAccessibleWidget(item, QAccessible::Button) {}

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
        QWidget *item = widget();
        if (!item->isVisible() || !item->isEnabled()) {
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
            QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(target.data(), &release);
        }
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
