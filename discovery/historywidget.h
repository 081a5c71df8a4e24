#pragma once

#include <QWidget>

#include <memory>

// The recent-connections panel in its empty state: a grey area with a
// picture and "empty history". It has no behaviour of its own; the main
// window places it and slides it in and out.
class HistoryWidget : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryWidget(QWidget *parent = nullptr);
    ~HistoryWidget() override;

private:
    struct Form;
    std::unique_ptr<Form> m_form;
};
