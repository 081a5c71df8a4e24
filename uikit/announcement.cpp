#include "uikit/announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace
{
const char kNoticeName[] = "kivrunAnnouncementNotice";
const char kSaid[] = "kivrunAnnouncementSaid";

class NoticeInterface : public QAccessibleWidget
{
public:
    explicit NoticeInterface(QWidget *notice) : QAccessibleWidget(notice, QAccessible::Notification)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            return widget()->property(kSaid).toString();
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *noticeFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (widget && widget->objectName() == QLatin1String(kNoticeName)) {
        return new NoticeInterface(widget);
    }
    return nullptr;
}

QWidget *makeNotice(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(noticeFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // One pixel in the corner, drawing nothing and taking no input: it is
    // there to be shown to the screen reader, not to a person.
    // Named before it has a parent: the name picks its accessible kind.
    auto *notice = new QWidget;
    notice->setObjectName(QLatin1String(kNoticeName));
    notice->setParent(window);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Nothing of the window's style sheet paints it either.
    notice->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    notice->setFocusPolicy(Qt::NoFocus);
    notice->setGeometry(0, 0, 1, 1);
    notice->hide();
    return notice;
}
} // namespace

QWidget *Announcement::notice(QWidget *window)
{
    return window ? window->findChild<QWidget *>(QLatin1String(kNoticeName),
                                                 Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void Announcement::tell(QWidget *speaker, const QString &text)
{
    if (!speaker) {
        return;
    }
    notify(speaker, text);
    if (speaker->accessibleDescription() == text) {
        speaker->setAccessibleDescription(QString());
    }
    speaker->setAccessibleDescription(text);

    // Cleared unless a later tell said something else meanwhile.
    QPointer<QWidget> speakerGuard(speaker);
    QTimer::singleShot(kClearMs, speaker, [speakerGuard, text] {
        if (speakerGuard && speakerGuard->accessibleDescription() == text) {
            speakerGuard->setAccessibleDescription(QString());
        }
    });
}

void Announcement::notify(QWidget *speaker, const QString &text)
{
    if (!speaker) {
        return;
    }
    QWidget *window = speaker->window();
    // A new notification for each tell: a screen reader keeps what it read
    // of an object (the empty name of a hidden one) and Qt's bridge sends a
    // name change without the name, so a notification used again could be
    // spoken with its old name or none.
    if (QWidget *old = notice(window)) {
        old->hide();
        old->setObjectName(QString());
        old->deleteLater();
    }
    QWidget *shown = makeNotice(window);
    shown->setProperty(kSaid, text);
    shown->raise();
    shown->show();
    QAccessibleEvent alert(speaker, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    // Hidden, but named still: a screen reader that is behind reads the
    // name when it comes to the showing.
    QPointer<QWidget> noticeGuard(shown);
    QTimer::singleShot(kClearMs, shown, [noticeGuard] {
        if (noticeGuard) {
            noticeGuard->hide();
        }
    });
}
