/*
 * Builds an empty-history panel in code: a stacked widget whose first page centres a picture above
 * a line of text. The constructor runs setupUi() once, which creates the widgets, fills the
 * layouts and finally calls retranslateUi() for the texts. Nothing changes the panel afterwards.
 */
#include "discovery/historywidget.h"

#include "uikit/formhelpers.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace FormHelpers;

// Holds bare pointers only: the labels belong to their Qt parents, which delete them with the
// panel.
struct HistoryWidget::Form {
    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;

    void setupUi(QWidget *panel)
    {
        panel->setObjectName(QStringLiteral("HistoryWidget"));
        panel->resize(860, 312);
        auto *horizontalLayout = box<QHBoxLayout>(panel, "horizontalLayout");
        QWidget *widget_main = named(new QWidget(panel), "widget_main");
        // The selector matches by object name, so the name and this style must change together. It
        // also keeps the grey from being applied to the child widgets by inheritance of the rule.
        widget_main->setStyleSheet(QStringLiteral("QWidget#widget_main{\nbackground:#F4F6F6;\n}"));
        horizontalLayout->addWidget(widget_main);
        auto *horizontalLayout_2 = box<QHBoxLayout>(widget_main, "horizontalLayout_2");
        auto *stackedWidget = named(new QStackedWidget(widget_main), "stackedWidget");
        horizontalLayout_2->addWidget(stackedWidget);

        // Made without a parent; the stacked widget takes ownership when the page is added below.
        QWidget *page_empty = named(new QWidget(), "page_empty");
        auto *verticalLayout = box<QVBoxLayout>(page_empty, "verticalLayout");
        QWidget *widget_2 = named(new QWidget(page_empty), "widget_2");
        auto *horizontalLayout_3 = box<QHBoxLayout>(widget_2, "horizontalLayout_3");
        label = named(new QLabel(widget_2), "label");
        label->setStyleSheet(QStringLiteral("border-image:url(:/res/ui/history_empty.png);"));
        horizontalLayout_3->addItem(hSpacer());
        horizontalLayout_3->addWidget(label);
        horizontalLayout_3->addItem(hSpacer());
        // One factor for each item added above, in the same order; they sum to 860, the panel's
        // initial width, and the equal outer ones centre the picture.
        setStretches(horizontalLayout_3, {353, 154, 353});
        QWidget *widget_3 = named(new QWidget(page_empty), "widget_3");
        auto *horizontalLayout_4 = box<QHBoxLayout>(widget_3, "horizontalLayout_4");
        label_2 = named(new QLabel(widget_3), "label_2");
        label_2->setFont(QFont(QStringLiteral("微软雅黑")));
        label_2->setStyleSheet(QStringLiteral("color:#9A9A9A;"));
        label_2->setAlignment(Qt::AlignCenter);
        horizontalLayout_4->addItem(hSpacer());
        horizontalLayout_4->addWidget(label_2);
        horizontalLayout_4->addItem(hSpacer());
        setStretches(horizontalLayout_4, {1, 1, 1});
        verticalLayout->addItem(vSpacer());
        verticalLayout->addWidget(widget_2);
        verticalLayout->addWidget(widget_3);
        verticalLayout->addItem(vSpacer());
        // Likewise from top to bottom: 80 + 109 + 40 + 83 is 312, the initial height.
        setStretches(verticalLayout, {80, 109, 40, 83});

        stackedWidget->addWidget(page_empty);
        stackedWidget->addWidget(named(new QWidget(), "page_2"));
        // Index 0 is page_empty because it was added first; swapping the two calls above would
        // show the blank page.
        stackedWidget->setCurrentIndex(0);

        // Must come after label_2 is created, since it writes to it.
        retranslateUi(panel);
    }

    void retranslateUi(QWidget *panel)
    {
        panel->setWindowTitle(QCoreApplication::translate("HistoryWidget", "Form"));
        label_2->setText(QCoreApplication::translate("HistoryWidget", "empty history"));
    }
};

HistoryWidget::HistoryWidget(QWidget *parent) : QWidget(parent), m_form(std::make_unique<Form>())
{
    m_form->setupUi(this);
}

// Defined here because deleting the Form needs its complete type, which the header only declares.
HistoryWidget::~HistoryWidget() = default;
