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

#include "tests/support/centreclick.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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

void startScript()
{
    const QByteArray script = qgetenv("KIVRUN_TEST_SCRIPT");
    // Once the application object is whole and its loop runs.
    if (script == "open-logs") {
        QTimer::singleShot(0, QCoreApplication::instance(), openLogs);
    } else if (script == "update") {
        QTimer::singleShot(0, QCoreApplication::instance(), updateFromAbout);
    } else if (script == "qt-warnings") {
        QTimer::singleShot(0, QCoreApplication::instance(), warnOften);
    } else if (script == "watch") {
        QTimer::singleShot(0, QCoreApplication::instance(), watchWindow);
    } else if (script == "watch-window-cast") {
        QTimer::singleShot(0, QCoreApplication::instance(), watchWindow);
        QTimer::singleShot(0, QCoreApplication::instance(), castWindow);
    }
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startScript)
