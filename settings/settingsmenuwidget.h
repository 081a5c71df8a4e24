#pragma once

#include <QWidget>

class QKeyEvent;
class Ui_SettingsMenuWidget;

// The settings panel that the settings button opens over the main window: a
// header with a close mark and six rows (device name, invitations, shortcut
// keys, cast audio, logs, about). It shows the client name, the invitation
// mode and the cast-audio switch, read afresh at each refresh, and turns a
// left click on the close mark or anywhere on a row into one action code;
// it changes no setting itself. Application-modal while shown. The keyboard
// walks the rows, their drop-down and buttons and the close mark with Tab,
// presses the focused one with Space or Return as a click does, and Escape
// is the close mark's press. GUI thread.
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
    ~SettingsMenuWidget() override;

    // Reads the client name, invitation mode and virtual audio anew, shows
    // them and refits the width to the name.
    void refreshState();
    QWidget *panelWidget() const { return const_cast<SettingsMenuWidget *>(this); }
    // The invitation row's pill, where the main window opens its menu.
    QWidget *invitationRow() const;
    // Shows the panel refreshed, with the focus on its first row.
    void showPanel();
    void hidePanel();
    double scale() const { return m_scale; }

public slots:
    // Takes the scale factor anew from the primary screen; `para` is unused.
    void rezieWindow(int para);

signals:
    void signalMenuActionTriggered(int action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The code of the close mark or of the row that holds `watched`; -1 for
    // anything else.
    int codeOf(QObject *watched) const;
    QWidget *firstItem() const;
    void watchRow(QWidget *row);
    void nameForAssistiveTechnology();
    void reachByKeyboard();
    void applyScale();
    void fitDeviceNameWidth();
    void updateInvitationModeText();
    void updateCastAudioToggle();

    Ui_SettingsMenuWidget *ui;
    double m_scale = 1.0;
    bool m_activateWhenExposed = false;
};
