#include "settings/settingsmenuwidget.h"

#include <QVBoxLayout>

SettingsMenuWidget::SettingsMenuWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsMenuWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("settingsPanel"));
    layout->addWidget(m_panel);
    auto *panelLayout = new QVBoxLayout(m_panel);
    m_invitationRow = new QWidget(m_panel);
    m_invitationRow->setObjectName(QStringLiteral("invitationRow"));
    panelLayout->addWidget(m_invitationRow);
    hide();
}

void SettingsMenuWidget::refreshState() {}

void SettingsMenuWidget::showPanel()
{
    refreshState();
    show();
    raise();
}

void SettingsMenuWidget::hidePanel()
{
    hide();
}
