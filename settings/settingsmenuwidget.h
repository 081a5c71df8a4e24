#pragma once

#include <QWidget>

// The settings panel that the settings button opens over the main window.
// Today it is an empty panel: the rows and their actions come with the menus.
// GUI thread only.
class SettingsMenuWidget : public QWidget
{
    Q_OBJECT
public:
    // Codes of signalMenuActionTriggered.
    enum SettingsMenuAction {
        Close = 0,
        DeviceName = 1,
        Invitations = 2,
        ShortcutKeys = 3,
        VirtualSound = 4,
        Logs = 5,
        About = 6,
    };

    explicit SettingsMenuWidget(QWidget *parent = nullptr);

    // Reloads the rows (client name, invitation mode, virtual sound).
    void refreshState();
    QWidget *panelWidget() const { return m_panel; }
    QWidget *invitationRow() const { return m_invitationRow; }
    void showPanel();
    void hidePanel();

signals:
    void signalMenuActionTriggered(int action);

private:
    QWidget *m_panel = nullptr;
    QWidget *m_invitationRow = nullptr;
};
