// Loaded into the real Kivrun with LD_PRELOAD by the whole-process tests, to
// press what a person presses in the program's own windows, in its own order,
// where the test cannot reach from outside. KIVRUN_TEST_SCRIPT names the
// presses; without it the library does nothing.
//
//   open-logs  once the connected page shows and the file that
//              KIVRUN_TEST_SCRIPT_GATE names exists (the test makes it when
//              its receiver has seen the connection: the page shows before
//              the connection is whole): the settings button, then the
//              panel's "logs" row (a log collection from the receiver).
//   update     trusts the certificate in the file KIVRUN_TEST_CA; once the
//              file that KIVRUN_TEST_SCRIPT_GATE names exists: the about
//              dialog (the tray menu's About), its update button, and
//              Upgrade in the offer that comes.
//   device-list every 200 ms, when it changed: the device page's receiver
//              list into the file that KIVRUN_TEST_SCRIPT_OUT names (made
//              whole, then renamed into place), one line a fact, fields
//              split by tabs: "found" and the count's text; "field", the
//              search field's place on the screen (x, y, width, height)
//              and its text; "row", 1 when shown (0 when a search hides
//              it), the address and the whole name, for each row in order.
//   qt-warnings once the loop runs: Qt warnings on the window's thread,
//              one every 5 ms, 200 characters each, 2000 in all (more than
//              a pipe holds); once the 500th is out, the file that
//              KIVRUN_TEST_SCRIPT_GATE names is made (the window's thread
//              went on past that many).
//   watch       from the start, every 100 ms: what the window shows, as a
//              line "<monotonic ms> page=<page> bar=<0|1> net=<network
//              label> dialogs=<each shown dialog's class: its texts>"
//              added to the file KIVRUN_TEST_SCRIPT_REPORT each time it
//              changes.
//   watch-window-cast  watch, and once the connected page shows and the file
//              that KIVRUN_TEST_SCRIPT_GATE names exists: the share card, the
//              window tab, the entry of the window titled
//              KIVRUN_TEST_WINDOW_TITLE, and Start Sharing.
//   questions  appends to the file KIVRUN_TEST_SCRIPT_EVENTS a line each
//              time the incoming-file dialog or a file chooser shows or
//              hides: "<ms since the epoch> offer|chooser shown|hidden".
//              With KIVRUN_TEST_CHOOSER_MS set, it presses Save in the
//              incoming-file dialog once that shows, leaves the chooser open
//              that long and then chooses KIVRUN_TEST_SAVE_PATH in it.

#include "tests/support/centreclick.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace
{

QWidget *shownWidget(const char *name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        QWidget *found = top->objectName() == QLatin1String(name)
                             ? top
                             : top->findChild<QWidget *>(QString::fromLatin1(name));
        if (found && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

bool connectedPageShown()
{
    const auto *pages = qobject_cast<QStackedWidget *>(shownWidget("stackedWidget"));
    return pages && pages->currentWidget() &&
           pages->currentWidget()->objectName() == QLatin1String("page_connected");
}

void openLogs()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    auto step = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        if (*step == 0 && connectedPageShown() &&
            QFileInfo::exists(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_GATE"))) {
            if (QWidget *settings = shownWidget("btn_settings_2")) {
                pressCentre(settings);
                *step = 1;
            }
        } else if (*step == 1) {
            if (QWidget *logs = shownWidget("widget_getlog")) {
                pressCentre(logs);
                poll->stop();
                poll->deleteLater();
            }
        }
    });
    poll->start(100);
}

// Far more than a pipe holds (64 KiB).
constexpr int kWarningsPastAPipe = 500;

void updateFromAbout()
{
    QFile ca(qEnvironmentVariable("KIVRUN_TEST_CA"));
    if (ca.open(QIODevice::ReadOnly)) {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(QSslCertificate::fromData(ca.readAll()));
        QSslConfiguration::setDefaultConfiguration(config);
    }
    auto *poll = new QTimer(QCoreApplication::instance());
    auto step = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        if (*step == 0 && QFileInfo::exists(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_GATE"))) {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                if (top->inherits("OvelaClientMain")) {
                    QMetaObject::invokeMethod(top, "showAboutDialog");
                    *step = 1;
                }
            }
        } else if (*step == 1) {
            if (QWidget *update = shownWidget("btn_update")) {
                pressCentre(update);
                *step = 2;
            }
        } else if (*step == 2) {
            if (QWidget *upgrade = shownWidget("BtnOk")) {
                pressCentre(upgrade);
                poll->stop();
                poll->deleteLater();
            }
        }
    });
    poll->start(100);
}

void warnOften()
{
    auto *tick = new QTimer(QCoreApplication::instance());
    auto count = std::make_shared<int>(0);
    QObject::connect(tick, &QTimer::timeout, tick, [tick, count] {
        qWarning("client script warning %d %s", ++*count, QByteArray(160, 'w').constData());
        if (*count == kWarningsPastAPipe) {
            QFile(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_GATE")).open(QIODevice::WriteOnly);
        }
        if (*count == 2000) {
            tick->stop();
            tick->deleteLater();
        }
    });
    tick->start(5);
}

// The main window's current page (dialogs have pages of their own).
QString pageName()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->inherits("OvelaClientMain")) {
            continue;
        }
        const auto *pages = top->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
        if (pages && pages->currentWidget()) {
            return pages->currentWidget()->objectName();
        }
    }
    return QString();
}

// The shown dialogs, each as its class and the texts of its shown labels.
QString dialogTexts()
{
    QStringList dialogs;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !top->inherits("QDialog")) {
            continue;
        }
        QStringList texts;
        for (const QLabel *label : top->findChildren<QLabel *>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                texts << label->text();
            }
        }
        dialogs << QString::fromLatin1(top->metaObject()->className()) + ": " +
                       texts.join(QLatin1String(" / "));
    }
    return dialogs.join(QLatin1String(" | "));
}

bool barShown()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("MirrorBar")) {
            return true;
        }
    }
    return false;
}

void watchWindow()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    auto last = std::make_shared<QString>();
    QObject::connect(poll, &QTimer::timeout, poll, [last] {
        const auto *net = qobject_cast<QLabel *>(shownWidget("bottomNetworkLabel"));
        const QString state = QStringLiteral("page=%1 bar=%2 net=%3 dialogs=%4")
                                  .arg(pageName())
                                  .arg(barShown() ? 1 : 0)
                                  .arg(net ? net->text() : QString(), dialogTexts());
        if (state == *last) {
            return;
        }
        *last = state;
        QElapsedTimer clock;
        clock.start();
        QFile report(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_REPORT"));
        if (report.open(QIODevice::WriteOnly | QIODevice::Append)) {
            report.write(QByteArray::number(clock.msecsSinceReference()) + ' ' + state.toUtf8() +
                         '\n');
        }
    });
    poll->start(100);
}

// The entry of the window titled `title` on the window tab, shown; or null.
QWidget *windowEntry(const QString &title)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QWidget *entry : top->findChildren<QWidget *>(QStringLiteral("MirrorItem"))) {
            const auto *caption = entry->findChild<QLabel *>(QStringLiteral("label_win_title"));
            QWidget *picture = entry->findChild<QWidget *>(QStringLiteral("widget_window_preview"));
            if (entry->isVisible() && caption && caption->text() == title && picture &&
                picture->isVisible()) {
                return picture;
            }
        }
    }
    return nullptr;
}

void castWindow()
{
    auto *poll = new QTimer(QCoreApplication::instance());
    auto step = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        if (*step == 0 && connectedPageShown() &&
            QFileInfo::exists(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_GATE"))) {
            if (QWidget *card = shownWidget("widget_12")) {
                pressCentre(card);
                *step = 1;
            }
        } else if (*step == 1 && pageName() == QLatin1String("page_select")) {
            QWidget *tabs = shownWidget("selectTabBarWidget");
            QWidget *windowTab =
                tabs ? tabs->findChild<QWidget *>(QStringLiteral("label_1")) : nullptr;
            if (windowTab && windowTab->isVisible()) {
                pressCentre(windowTab);
                *step = 2;
            }
        } else if (*step == 2) {
            if (QWidget *entry = windowEntry(qEnvironmentVariable("KIVRUN_TEST_WINDOW_TITLE"))) {
                pressCentre(entry);
                *step = 3;
            }
        } else if (*step == 3) {
            if (QWidget *start = shownWidget("startSharingButton")) {
                pressCentre(start);
                poll->stop();
                poll->deleteLater();
            }
        }
    });
    poll->start(100);
}

// What the person meets of the receiver's questions, written down as it
// happens, and the presses of one who takes an offer slowly.
class QuestionWatch : public QObject
{
public:
    explicit QuestionWatch(QObject *parent) : QObject(parent)
    {
        bool set = false;
        m_chooserMs = qEnvironmentVariableIntValue("KIVRUN_TEST_CHOOSER_MS", &set);
        m_presses = set;
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Hide) {
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !widget->isWindow()) {
            return false;
        }
        const bool shown = event->type() == QEvent::Show;
        if (widget->objectName() == QLatin1String("DialogSaveFile")) {
            note("offer", shown);
            if (shown && m_presses) {
                const QPointer<QWidget> offer(widget);
                QTimer::singleShot(300, this, [offer] {
                    if (offer && offer->isVisible()) {
                        if (auto *save = offer->findChild<QWidget *>(QStringLiteral("btn_save"))) {
                            pressCentre(save);
                        }
                    }
                });
            }
        } else if (auto *chooser = qobject_cast<QFileDialog *>(widget)) {
            note("chooser", shown);
            if (shown && m_presses) {
                const QPointer<QFileDialog> open(chooser);
                QTimer::singleShot(m_chooserMs, this, [open] {
                    if (open && open->isVisible()) {
                        open->selectFile(qEnvironmentVariable("KIVRUN_TEST_SAVE_PATH"));
                        // Its own accept, as the Save button calls it.
                        QMetaObject::invokeMethod(open, "accept");
                    }
                });
            }
        }
        return false;
    }

private:
    static void note(const char *what, bool shown)
    {
        QFile events(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_EVENTS"));
        if (events.open(QIODevice::Append)) {
            events.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + what +
                         (shown ? " shown\n" : " hidden\n"));
        }
    }

    int m_chooserMs = 0;
    bool m_presses = false;
};
QString deviceListReport()
{
    QListWidget *list = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        for (QListWidget *candidate :
             top->findChildren<QListWidget *>(QStringLiteral("listWidget"))) {
            if (candidate->inherits("OvelaDeviceListView")) {
                list = candidate;
            }
        }
    }
    QWidget *panel = list ? list->parentWidget() : nullptr;
    while (panel && panel->objectName() != QLatin1String("DevicesWidget")) {
        panel = panel->parentWidget();
    }
    if (!panel) {
        return QString();
    }
    QString report;
    if (auto *found = panel->findChild<QLabel *>(QStringLiteral("label_found"))) {
        report += QStringLiteral("found\t%1\n").arg(found->text());
    }
    if (auto *field = panel->findChild<QLineEdit *>(QStringLiteral("lineEdit_pincode"))) {
        const QPoint at = field->mapToGlobal(QPoint(0, 0));
        report += QStringLiteral("field\t%1\t%2\t%3\t%4\t%5\n")
                      .arg(QString::number(at.x()), QString::number(at.y()),
                           QString::number(field->width()), QString::number(field->height()),
                           field->text());
    }
    for (int row = 0; row < list->count(); ++row) {
        if (QWidget *widget = list->itemWidget(list->item(row))) {
            report += QStringLiteral("row\t%1\t%2\t%3\n")
                          .arg(list->isRowHidden(row) ? QStringLiteral("0") : QStringLiteral("1"),
                               widget->accessibleDescription(), widget->accessibleName());
        }
    }
    return report;
}

void reportDeviceList()
{
    auto *tick = new QTimer(QCoreApplication::instance());
    auto last = std::make_shared<QString>();
    QObject::connect(tick, &QTimer::timeout, tick, [last] {
        const QString report = deviceListReport();
        if (report == *last) {
            return;
        }
        QSaveFile out(qEnvironmentVariable("KIVRUN_TEST_SCRIPT_OUT"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(report.toUtf8());
            if (out.commit()) {
                *last = report;
            }
        }
    });
    tick->start(200);
}

void startScript()
{
    const QByteArray script = qgetenv("KIVRUN_TEST_SCRIPT");
    // Once the application object is whole and its loop runs.
    if (script == "open-logs") {
        QTimer::singleShot(0, QCoreApplication::instance(), openLogs);
    } else if (script == "update") {
        QTimer::singleShot(0, QCoreApplication::instance(), updateFromAbout);
    } else if (script == "device-list") {
        QTimer::singleShot(0, QCoreApplication::instance(), reportDeviceList);
    } else if (script == "qt-warnings") {
        QTimer::singleShot(0, QCoreApplication::instance(), warnOften);
    } else if (script == "watch") {
        QTimer::singleShot(0, QCoreApplication::instance(), watchWindow);
    } else if (script == "watch-window-cast") {
        QTimer::singleShot(0, QCoreApplication::instance(), watchWindow);
        QTimer::singleShot(0, QCoreApplication::instance(), castWindow);
    } else if (script == "questions") {
        new QuestionWatch(QCoreApplication::instance());
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startScript)
