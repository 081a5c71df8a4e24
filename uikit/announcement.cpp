#include "uikit/announcement.h"

#include <QAccessible>
#include <QString>
#include <QWidget>

void Announcement::tell(QWidget *speaker, const QString &text)
{
    if (!speaker) {
        return;
    }
    // The same text told twice is still a change a person must hear.
    if (speaker->accessibleDescription() == text) {
        speaker->setAccessibleDescription(QString());
    }
    speaker->setAccessibleDescription(text);
    QAccessibleEvent alert(speaker, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
