#pragma once

#include <QWidget>

#include <memory>

class QListWidgetItem;

// The typed-address drop-down under an entry field: a small frameless panel
// with the dialog card's shadow, listing remembered addresses by prefix and
// reporting a clicked row's address. With a parent it stays a child widget.
// GUI thread only.
class IPConnectHistoryWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IPConnectHistoryWidget(QWidget *parent = nullptr);
    ~IPConnectHistoryWidget() override;

    // Refills, sizes and shows (or hides) the panel; an empty history leaves
    // it exactly as it is.
    void showHistory(QString input);

signals:
    void ipClickSignal(QString ip);

public slots:
    void onItemClickedEvent(QListWidgetItem *item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
    float m_scale = 1.0f;
};
