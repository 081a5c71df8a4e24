/*
 * Looks up widgets by object name and sets their accessible names; the search covers every depth,
 * so widgets sharing an object name all get it.
 */
#include "uikit/accessiblenames.h"

#include <QWidget>

void AccessibleNames::nameChildren(
    QWidget *root, std::initializer_list<std::pair<const char *, QString>> namesByObject)
{
    for (const auto &entry : namesByObject) {
        const QList<QWidget *> found = root->findChildren<QWidget *>(QLatin1String(entry.first));
        for (QWidget *widget : found) {
            widget->setAccessibleName(entry.second);
        }
    }
}
