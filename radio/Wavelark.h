#pragma once

#include "radio/ChannelChoice.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class ChannelDirectory;
class QAction;
class QMenu;
class RadioPlayback;
class RadioWindows;
class ScheduledPlay;
class Skin;
class TitleKeeping;
class TrayIcon;

// The tray controller: what a click, a double click and the tray menu's commands do, the
// icon's animation, the start channel, and the one way out. It owns nothing; the program's
// composition root makes the pieces it drives and outlives it.
class CWavelark : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTrayAnimationMs = 1500;

    // Tray menu commands.
    static constexpr int kCommandOpen = 157;
    static constexpr int kCommandExit = 158;
    static constexpr int kCommandAbout = 161;
    static constexpr int kCommandRandom = 164;
    static constexpr int kCommandStopResume = 165;
    // A check item: the choice is kept in "wavelark.ini".
    static constexpr int kCommandEvenLoudness = 181;
    // Time-shift: "Pause" (a check item) and "Back to live" (only while behind live).
    static constexpr int kCommandPause = 182;
    static constexpr int kCommandBackToLive = 183;

    // What the controller drives; all of it outlives the controller.
    struct Parts
    {
        ChannelDirectory& directory;
        RadioPlayback& playback;
        ScheduledPlay& scheduled;
        TitleKeeping& titles;
        TrayIcon& tray;
        RadioWindows& windows;
        const Skin& skin;
        QByteArray versionText;
    };

    explicit CWavelark(const Parts& parts, QObject* parent = nullptr);
    ~CWavelark() override;

    // Connects the icon's clicks, gives a status-notifier host the menu and shows the icon.
    void InstallTrayIcon();
    // The exported menu's "Even loudness": ticked as the option stands, enabled with a player.
    void ShowEvenLoudnessInExportedMenu();
    // Keeps the exported menu's "Pause" and "Back to live" as the playback stands, from now on.
    void FollowTimeShiftInExportedMenu();
    // Starts the icon's animation.
    void StartAnimation();
    void AnimateTrayIcon();

    void PlayChannel(const QByteArray& name, PlayMode mode);
    // Plays the channel the start-up choice names, as a start does.
    void PlayStartChannel();
    // The start-up choice: the saved channel's name, or "random".
    QByteArray ReadStartChannel() const;
    void StopOrResume();
    void ToggleMute();

    // What a click and a double click on the tray icon do.
    void OnTrayClicked();
    void OnTrayDoubleClicked();
    // Carries out one tray menu command.
    void RunTrayCommand(int command);
    // The one way out, whoever asks (the tray's Exit, the window's Exit, the desktop bus, a
    // termination signal): nothing plays or starts from now on, the icon goes, the loop ends.
    void Exit();

Q_SIGNALS:
    // The user chose Exit; the event loop ends.
    void QuitRequested();

private:
    // The tray menu's items, each carrying its command as its data.
    void AddTrayMenuItems(QMenu& menu);
    void ShowTimeShiftInExportedMenu();
    // Ticks "Pause" and enables "Back to live" in `menu` as the playback stands.
    void ShowTimeShift(const QMenu& menu) const;
    // Pops the tray menu up at the mouse; the chosen item runs its command.
    void ShowTrayMenu();
    // Gives a status-notifier host the tray menu; the chosen item runs its command.
    void ExportTrayMenu();
    // Runs the chosen item's command once the menu has gone.
    void RunChosenCommandLater(const QAction* chosen);
    void ShowAbout();

    Parts m_parts;
    QTimer m_animation;
    QPointer<QWidget> m_about;
};
