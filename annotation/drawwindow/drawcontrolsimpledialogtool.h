#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSize>

#include <memory>

class QButtonGroup;

namespace Ui
{
class DrawControlSimpleDialogTool;
}

// The colour and size picker of the compact pen strip: eight colours and five
// pen widths. It slides open above the strip (W x H2) and shut to zero height
// in 300 ms, and reports a choice as colorJudge(id, "#rrggbb") or
// sizeJudge(width in pixels). A frameless, always-on-top tool window owned by
// the strip. Escape does nothing. GUI thread only.
class DrawControlSimpleDialogTool : public QDialog
{
    Q_OBJECT
public:
    explicit DrawControlSimpleDialogTool(QWidget *parent);
    ~DrawControlSimpleDialogTool() override;

signals:
    void colorJudge(int id, QString name);
    void sizeJudge(int width);

public slots:
    // Opens (from zero height at `stripPosition`) or closes (to zero height
    // there) the picker; shows it first when hidden.
    void Animation(QPoint stripPosition);
    // Keeps the open picker's bottom row on the strip's top row.
    void moveToPos(QPoint stripPosition);
    void ColorButtonJudge(int id);
    void SizeButtonJudge(int id);

protected:
    void reject() override;

private:
    void buildSizeGroup();
    void buildColorGroup();

    std::unique_ptr<Ui::DrawControlSimpleDialogTool> ui;
    QSize m_collapsedSize;
    QSize m_expandedSize;
    int m_expandedHeight = 0;
    QList<QColor> m_colors;
    std::unique_ptr<QButtonGroup> m_colorGroup;
    std::unique_ptr<QButtonGroup> m_sizeGroup;
};
