#pragma once

// A window as a screen reader meets it: the interfaces reached from a
// window's (or a list's) own accessible interface through child(i), never
// through the widgets. GUI thread only.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace AccessibleTree
{

// Every interface below `root` (root itself left out), depth first. An
// interface met twice is walked once.
inline QList<QAccessibleInterface *> descendants(QAccessibleInterface *root)
{
    QList<QAccessibleInterface *> found;
    QSet<QAccessible::Id> seen;
    QList<QAccessibleInterface *> open{root};
    while (!open.isEmpty()) {
        QAccessibleInterface *face = open.takeLast();
        if (!face || !face->isValid()) {
            continue;
        }
        for (int i = face->childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *child = face->child(i);
            if (!child || seen.contains(QAccessible::uniqueId(child))) {
                continue;
            }
            seen.insert(QAccessible::uniqueId(child));
            found << child;
            open << child;
        }
    }
    return found;
}

// Every interface below `root` with this role and name.
inline QList<QAccessibleInterface *> findAll(QAccessibleInterface *root, QAccessible::Role role,
                                             const QString &name)
{
    QList<QAccessibleInterface *> matching;
    for (QAccessibleInterface *face : descendants(root)) {
        if (face->role() == role && face->text(QAccessible::Name) == name) {
            matching << face;
        }
    }
    return matching;
}

// The one of them a person sees now; null, with a failure, when none shows.
inline QAccessibleInterface *findShown(QAccessibleInterface *root, QAccessible::Role role,
                                       const QString &name)
{
    for (QAccessibleInterface *face : findAll(root, role, name)) {
        if (!face->state().invisible) {
            return face;
        }
    }
    ADD_FAILURE() << "no shown accessible " << role << " named \"" << name.toStdString() << '"';
    return nullptr;
}

inline bool hasPressAction(QAccessibleInterface *face)
{
    QAccessibleActionInterface *actions = face ? face->actionInterface() : nullptr;
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Does the press action as a screen reader does; false, with a failure,
// when there is none.
inline bool press(QAccessibleInterface *face)
{
    if (!hasPressAction(face)) {
        ADD_FAILURE() << "no accessible press action on \""
                      << (face ? face->text(QAccessible::Name).toStdString() : std::string())
                      << '"';
        return false;
    }
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// The names of a list's items, read from the list's interface.
inline QStringList itemNames(QAccessibleInterface *list)
{
    QStringList names;
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (child && child->role() == QAccessible::ListItem) {
            names << child->text(QAccessible::Name);
        }
    }
    return names;
}

// The item of a list read from the list's interface by its name; null, with
// a failure, when the list has none of that name.
inline QAccessibleInterface *listItem(QAccessibleInterface *list, const QString &name)
{
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (child && child->role() == QAccessible::ListItem &&
            child->text(QAccessible::Name) == name) {
            return child;
        }
    }
    ADD_FAILURE() << "no list item named \"" << name.toStdString() << '"';
    return nullptr;
}

// The names of a list's items that read as selected, as a screen reader
// reads which of them is chosen.
inline QStringList selectedItemNames(QAccessibleInterface *list)
{
    QStringList names;
    for (int i = 0; list && i < list->childCount(); ++i) {
        QAccessibleInterface *child = list->child(i);
        if (child && child->role() == QAccessible::ListItem && child->state().selected) {
            names << child->text(QAccessible::Name);
        }
    }
    return names;
}

// Accessibility switched on for a test's span, as a screen reader switches
// it on, so that the interfaces follow the widgets' changes (Qt keeps a
// list's item interfaces up to date only while it is on).
class ScreenReaderOn
{
public:
    ScreenReaderOn() : m_wasActive(QAccessible::isActive()) { QAccessible::setActive(true); }
    ~ScreenReaderOn() { QAccessible::setActive(m_wasActive); }
    ScreenReaderOn(const ScreenReaderOn &) = delete;
    ScreenReaderOn &operator=(const ScreenReaderOn &) = delete;

private:
    const bool m_wasActive;
};

} // namespace AccessibleTree
