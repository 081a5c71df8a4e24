#include "mainwindow/forms/dialogabout.h"

#include "core/screenmetrics.h"
#include "ui_dialogabout.h"
#include "uikit/dialogcard.h"

#include <QFontMetrics>
#include <QPainter>

namespace
{
constexpr int kDesignWidth = 380;
constexpr int kDesignHeight = 410;
constexpr double kScreenFactor = 0.197;
const char kProductAddress[] = "https://kivrun.example.org";
const char kCompanyLine[] = "Copyright (C) Kivrun developers";
} // namespace

DialogAbout::DialogAbout(QWidget *parent) : QDialog(parent), ui(new Ui::DialogAbout)
{
    ui->setupUi(this);
    DialogCard::setCardWindow(this);
    // The close mark is a picture without caption.
    ui->btn_close->setAccessibleName(tr("Close"));

    ui->label_ver->setText(tr("Ver:%1").arg(QStringLiteral(KIVRUN_VERSION_NAME)));
    // The close mark has the focus when the dialog opens: the version comes
    // with it as its description, so a screen reader speaks it.
    ui->btn_close->setAccessibleDescription(ui->label_ver->text());

    const int base =
        DialogCard::baseWidth(ScreenMetrics::screenMaxSide(), kScreenFactor, kDesignWidth);
    resize(DialogCard::windowSize(base, kDesignHeight, kDesignWidth));
    const double s = base / double(kDesignWidth);
    DialogCard::setTextPixels(ui->label_title, int(s * 16));
    DialogCard::setTextPixels(ui->label_ovela, int(s * 18));
    for (QWidget *small :
         {static_cast<QWidget *>(ui->label_ver), static_cast<QWidget *>(ui->btn_update),
          static_cast<QWidget *>(ui->btn_policy), static_cast<QWidget *>(ui->btn_protocol),
          static_cast<QWidget *>(ui->label_bottom), static_cast<QWidget *>(ui->label_bottom_2)}) {
        DialogCard::setTextPixels(small, int(s * 12));
    }
    // Its caption with room at both ends, whatever the language and the scale:
    // the row's spacers alone gave it a share of the row that a longer
    // caption filled.
    const QFontMetrics captionMetrics(ui->btn_update->font());
    ui->btn_update->setMinimumWidth(captionMetrics.horizontalAdvance(ui->btn_update->text()) +
                                    2 * int(s * 16));

    ui->btn_policy->hide();
    ui->btn_protocol->hide();
    ui->label_line->hide();

    // Our own constant, so the link may stay rich text; activating it does
    // nothing.
    const QString address = QLatin1String(kProductAddress);
    ui->label_bottom->setText(QStringLiteral("<a href=%1>%1</a>").arg(address));
    ui->label_bottom_2->setText(QLatin1String(kCompanyLine));
}

DialogAbout::~DialogAbout()
{
    delete ui;
}

void DialogAbout::on_btn_close_clicked()
{
    reject();
}

void DialogAbout::on_btn_update_clicked()
{
    emit updateClickSignal();
}

void DialogAbout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DialogCard::paint(this, painter);
}
