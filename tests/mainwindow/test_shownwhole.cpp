// What a person sees of the whole window, built as the program builds it
// (theme and English catalogue first): every picture its widgets' sheets ask
// for loads, the casting tiles draw icons that stand out, every caption of its
// pages and dialogs shows whole in the fonts this PC has (the design's font is
// not installed; its fallback is wider), and every text they look up has its
// English form.

#include "mainwindow/ovelaclientmain.h"

#include "connection/connectserverhelper.h"
#include "core/screenmetrics.h"
#include "core/settingsfiles.h"
#include "core/startupservices.h"
#include "core/tickclock.h"
#include "core/uilanguage.h"
#include "discovery/discovereddevice.h"
#include "discovery/oveladeviceitemwidget.h"
#include "settings/settingsmenuwidget.h"
#include "tests/mainwindow/testpc.h"
#include "tests/support/fakereceiver.h"
#include "tests/support/lookuprecorder.h"
#include "tests/support/mouseclick.h"
#include "tests/support/netnamespace.h"
#include "tests/support/waituntil.h"
#include "ui_ovelaclientmain.h"
#include "uikit/dialogpublic.h"
#include "uikit/tabchoosewidget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace
{

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Every picture named by url(...) in the application's sheet and in the sheet
// of every widget that exists.
QSet<QString> picturesAskedFor()
{
    static const QRegularExpression url(QStringLiteral(R"re(url\(\s*"?([^")]+?)"?\s*\))re"));
    QStringList sheets{qApp->styleSheet()};
    for (QWidget *widget : QApplication::allWidgets()) {
        sheets << widget->styleSheet();
    }
    QSet<QString> pictures;
    for (const QString &sheet : sheets) {
        auto it = url.globalMatch(sheet);
        while (it.hasNext()) {
            pictures.insert(it.next().captured(1));
        }
    }
    return pictures;
}

// Why a widget's caption does not show whole, or empty when it does.
QString clippedCaption(QWidget *widget)
{
    if (!widget->isVisible() || widget->width() <= 1) {
        return QString();
    }
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        if (button->text().isEmpty() || !button->icon().isNull()) {
            return QString();
        }
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        if (needed > room.width()) {
            return QStringLiteral("button \"%1\" needs %2 px, has %3")
                .arg(button->text())
                .arg(needed)
                .arg(room.width());
        }
        return QString();
    }
    auto *label = qobject_cast<QLabel *>(widget);
    if (!label || label->text().trimmed().isEmpty()) {
        return QString();
    }
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const QFontMetrics metrics = label->fontMetrics();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    QSize needed;
    if (label->wordWrap()) {
        needed = QSize(0, label->heightForWidth(label->width()));
        if (needed.height() < 0) {
            return QString();
        }
        needed.setHeight(needed.height() - (label->height() - room.height()));
    } else if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setHtml(label->text());
        document.setDocumentMargin(0);
        needed = document.size().toSize();
    } else {
        needed = metrics.size(0, label->text());
    }
    if (needed.width() > room.width() || needed.height() > room.height() + 1) {
        return QStringLiteral("label \"%1\" needs %2x%3 px, has %4x%5")
            .arg(label->text())
            .arg(needed.width())
            .arg(needed.height())
            .arg(room.width())
            .arg(room.height());
    }
    return QString();
}

QStringList clippedCaptions(QWidget *top)
{
    QStringList found;
    const QList<QWidget *> widgets = top->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const QString why = clippedCaption(widget);
        if (!why.isEmpty()) {
            found << widget->objectName() + QStringLiteral(": ") + why;
        }
    }
    return found;
}

DiscoveredDeviceBatch oneReceiver()
{
    auto devices = std::make_shared<DiscoveredDeviceList>();
    devices->append(
        {QStringLiteral("Meeting room"), QStringLiteral("127.0.0.3"), QStringLiteral("0x1")});
    return devices;
}

class ShownWhole : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setUpTestPc();
        // The theme and the English catalogue, as the program sets them up
        // before it builds its window.
        loadStyleSheet(QStringLiteral("blue"));
        ASSERT_TRUE(installUiTranslation(QString::fromLatin1(kEnglishTranslation), &translations));
        recorder = std::make_unique<LookupRecorder>();
        window = std::make_unique<OvelaClientMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        TickClock::reset();
        if (window) {
            window->disconnectServer();
        }
        window.reset();
        receiver.stop();
        recorder.reset();
        qDeleteAll(translations.children());
        qApp->setStyleSheet(QString());
        tearDownTestPc();
    }
    Ui_OvelaClientMain &form() { return *window->form(); }
    QWidget *page() { return form().stackedWidget->currentWidget(); }

    // Shows every page of the window (each status page and bottom bar, the
    // device page with a receiver row) and every dialog it holds, and hands
    // each shown top-level widget to check.
    void visitEveryForm(const std::function<void(QWidget *)> &check)
    {
        window->deviceAvailableList(oneReceiver());
        settle();
        form().stackedWidget->setCurrentWidget(form().page_devices);
        settle();
        auto *connect = window->findChild<QPushButton *>(QStringLiteral("btnConnect"));
        ASSERT_NE(connect, nullptr) << "no receiver row";
        EXPECT_TRUE(connect->isVisible());
        for (int i = 0; i < form().stackedWidget->count(); ++i) {
            form().stackedWidget->setCurrentIndex(i);
            for (QStackedWidget *inner : {form().stackedWidget_28, form().stackedWidget_buttom}) {
                for (int j = 0; j < inner->count(); ++j) {
                    SCOPED_TRACE(form().stackedWidget->currentWidget()->objectName().toStdString() +
                                 " / " + inner->widget(j)->objectName().toStdString());
                    inner->setCurrentIndex(j);
                    settle();
                    check(window.get());
                }
            }
        }
        // The dialogs as a person opens them: About and the rename dialog from
        // the settings panel; connected to a receiver by its row, the message
        // of Start Sharing once the receiver has switched casting off, then
        // the receiver's invitation. Then
        // every other dialog the window holds, each on the page it opens with.
        form().stackedWidget->setCurrentWidget(form().page_devices);
        settle();
        const auto fromPanel = [&](const char *item) {
            SettingsMenuWidget *panel = window->settingsMenu();
            if (!panel->isVisible() && !clickWithMouse(form().btn_settings_2)) {
                return false;
            }
            if (!waitUntil([panel] { return panel->isVisible(); })) {
                ADD_FAILURE() << "the settings panel did not open";
                return false;
            }
            return clickWithMouse(panel->findChild<QWidget *>(QString::fromLatin1(item)));
        };
        struct Opened {
            const char *name;
            std::function<QWidget *()> open;
        } opened[] = {
            {"about",
             [&]() -> QWidget * {
                 return fromPanel("widget_about") ? QApplication::activeModalWidget() : nullptr;
             }},
            {"rename",
             [&]() -> QWidget * {
                 return fromPanel("widget_device") ? &window->changeNameDialog() : nullptr;
             }},
            {"message",
             [&]() -> QWidget * {
                 if (!receiver.start()) {
                     ADD_FAILURE() << receiver.errorString().toStdString();
                     return nullptr;
                 }
                 form().stackedWidget->setCurrentWidget(form().page_devices);
                 settle();
                 if (!clickWithMouse(
                         window->findChild<QPushButton *>(QStringLiteral("btnConnect"))) ||
                     !waitUntil([&] { return page() == form().page_connected; })) {
                     ADD_FAILURE() << "the receiver's row did not connect";
                     return nullptr;
                 }
                 receiver.moderator().pushLine(R"({"castMode":0})");
                 if (!waitUntil(
                         [&] { return window->receiverState().castMode == CastMode::Disabled; })) {
                     ADD_FAILURE() << "the receiver's casting switch did not arrive";
                     return nullptr;
                 }
                 if (!clickWithMouse(form().widget_12) || page() != form().page_select) {
                     ADD_FAILURE() << "the share card did not open the select page";
                     return nullptr;
                 }
                 if (!clickWithMouse(form().startSharingButton) || !waitUntil([&] {
                         return window->messageDialog() && window->messageDialog()->isVisible();
                     })) {
                     ADD_FAILURE() << "Start Sharing showed no message, on "
                                   << page()->objectName().toStdString();
                     return nullptr;
                 }
                 return window->messageDialog();
             }},
            {"invitation",
             [&]() -> QWidget * {
                 OvelaClientMain::setInvateCastAutoAccept(0);
                 receiver.moderator().pushLine(R"({"inviteCast":"Fake Receiver"})");
                 if (!waitUntil([&] { return window->inviteDialog()->isVisible(); })) {
                     ADD_FAILURE() << "the receiver's invitation showed no dialog";
                     return nullptr;
                 }
                 return window->inviteDialog();
             }},
        };
        for (const Opened &dialog : opened) {
            SCOPED_TRACE(dialog.name);
            QWidget *top = dialog.open();
            ASSERT_NE(top, nullptr);
            settle();
            EXPECT_TRUE(top->isVisible());
            check(top);
            top->hide();
        }
        int others = 0;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(top);
            if (!dialog || dialog->isVisible()) {
                continue;
            }
            SCOPED_TRACE(dialog->metaObject()->className());
            ++others;
            dialog->show();
            settle();
            check(dialog);
            dialog->hide();
        }
        EXPECT_GE(others, 5);
    }

    QObject translations;
    // The receiver of the row that oneReceiver() lists.
    FakeReceiver receiver{QStringLiteral("127.0.0.3")};
    std::unique_ptr<LookupRecorder> recorder;
    std::unique_ptr<OvelaClientMain> window;
};

} // namespace

TEST_F(ShownWhole, EveryPictureTheWidgetsAskForLoads)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    for (int i = 0; i < form().stackedWidget->count(); ++i) {
        form().stackedWidget->setCurrentIndex(i);
        settle();
    }
    const QSet<QString> pictures = picturesAskedFor();
    EXPECT_GE(pictures.size(), 20);
    for (const QString &picture : pictures) {
        EXPECT_FALSE(QImage(picture).isNull()) << picture.toStdString();
    }

    // The casting tiles of the live-preview and mirror-preview pages draw
    // their icons, and each stands out from its tile as the window shows it
    // (both states of the share-audio tiles: on blue, off on the light tile).
    const struct {
        QWidget *page;
        std::vector<TabChooseWidget *> tiles;
    } pages[] = {
        {form().page_live_preview,
         {form().actionShareAudioButton, form().actionFullScreenButton,
          form().actionSwitchSourceButton, form().actionPauseSharingButton,
          form().actionStopSharingButton}},
        {form().page_mirror_preview,
         {form().actionFullScreenButton_2, form().actionStopSharingButton_2,
          form().actionShareAudioButton_2}},
    };
    for (const auto &page : pages) {
        form().stackedWidget->setCurrentWidget(page.page);
        for (bool audioOn : {true, false}) {
            TabChooseWidget::setAllChecked(audioOn);
            settle();
            const QImage shown = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int looked = 0;
            for (TabChooseWidget *tile : page.tiles) {
                SCOPED_TRACE(tile->objectName().toStdString() +
                             (audioOn ? " audio on" : " audio off"));
                if (!tile->isVisible()) {
                    continue; // the mirror page's share-audio tile stays hidden
                }
                ++looked;
                auto *icon = tile->findChild<QLabel *>(QStringLiteral("label_icon"));
                ASSERT_NE(icon, nullptr);
                ASSERT_GT(icon->width(), 4);
                const QRect area(icon->mapTo(window.get(), QPoint(0, 0)), icon->size());
                // The tile's own colour, just left of its icon.
                const QRgb tileColour = shown.pixel(area.left() - 3, area.center().y());
                int standingOut = 0;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    for (int x = area.left(); x <= area.right(); ++x) {
                        const QRgb c = shown.pixel(x, y);
                        standingOut += std::abs(qGray(c) - qGray(tileColour)) > 64;
                    }
                }
                EXPECT_GT(standingOut, area.width()) << "no icon that stands out";
            }
            EXPECT_GE(looked, 2) << page.page->objectName().toStdString();
        }
    }
}

TEST_F(ShownWhole, EveryCaptionShowsWhole)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    visitEveryForm([](QWidget *top) {
        const QStringList clipped = clippedCaptions(top);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    });
}

// With the English catalogue installed, every text the window and its dialogs
// look up has its English form: no key and no raw source text shows.
TEST_F(ShownWhole, EveryTextShownHasItsEnglishForm)
{
    KIVRUN_REQUIRE_NET_NAMESPACE();
    visitEveryForm([](QWidget *) {});
    EXPECT_TRUE(recorder->wasLookedUp("OvelaClientMain", "%1,invite cast"));
    EXPECT_TRUE(recorder->wasLookedUp("OvelaClientMain", "Mirror request denied"));
    const QStringList missing = recorder->missingFrom(QString::fromLatin1(kEnglishTranslation));
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromLatin1(kEnglishTranslation)));
    EXPECT_EQ(english.translate("OvelaClientMain", "%1,invite cast"),
              QStringLiteral("%1 invites you to cast"));
}
