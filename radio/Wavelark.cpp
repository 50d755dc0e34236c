#include "radio/Wavelark.h"

#include "directory/ChannelDirectory.h"
#include "directory/LocalFiles.h"
#include "radio/EvenLoudness.h"
#include "radio/RadioPlayback.h"
#include "radio/RadioWindows.h"
#include "radio/ScheduledPlay.h"
#include "radio/SleepTimerMenu.h"
#include "radio/TitleKeeping.h"
#include "radio/TrayIcon.h"
#include "ui/AboutDialog.h"

#include <QCursor>
#include <QMenu>

CWavelark::CWavelark(const Parts& parts, QObject* parent) : QObject(parent), m_parts(parts)
{
    m_animation.setInterval(kTrayAnimationMs);
    connect(&m_animation, &QTimer::timeout, this, &CWavelark::AnimateTrayIcon);
}

CWavelark::~CWavelark() = default;

void CWavelark::InstallTrayIcon()
{
    TrayIcon& tray = m_parts.tray;
    // Queued: the menu must not open inside the tray icon's mouse handling (the icon's widget
    // would get the rest of that click after the menu is gone).
    connect(&tray, &TrayIcon::Clicked, this, &CWavelark::OnTrayClicked, Qt::QueuedConnection);
    connect(&tray, &TrayIcon::DoubleClicked, this, &CWavelark::OnTrayDoubleClicked,
            Qt::QueuedConnection);
    // A status-notifier host shows the exported menu itself; its activation (a left click in
    // most hosts) opens the window, as a double click does in an XEmbed tray.
    connect(&tray, &TrayIcon::Activated, this, &CWavelark::OnTrayDoubleClicked,
            Qt::QueuedConnection);
    if (tray.IsStatusNotifierItem())
        ExportTrayMenu();
    tray.Install();
}

void CWavelark::StartAnimation()
{
    m_animation.start();
}

void CWavelark::AnimateTrayIcon()
{
    m_parts.tray.AnimateTrayIcon();
}

QByteArray CWavelark::ReadStartChannel() const
{
    return ::ReadStartChannel(m_parts.directory.Package().PackageName);
}

void CWavelark::PlayStartChannel()
{
    // The start-up choice decides, as at start-up: the saved channel, or a random one.
    const QByteArray start = ReadStartChannel();
    PlayChannel(start, start == "random" ? PlayMode::Random : PlayMode::ByName);
}

void CWavelark::PlayChannel(const QByteArray& name, PlayMode mode)
{
    m_parts.playback.PlayChannel(name, mode);
}

void CWavelark::StopOrResume()
{
    RadioPlayback& playback = m_parts.playback;
    // Stop while the wake-up chime plays: silence, whatever the channel does meanwhile.
    if (m_parts.scheduled.StopWakeChime()) {
        if (playback.IsPlaying())
            playback.StopOrResume();
        return;
    }
    // After a silent start nothing is selected yet: Resume plays what a start would have.
    if (!playback.IsPlaying() && playback.SelectedChannelName().isEmpty()) {
        PlayStartChannel();
        return;
    }
    playback.StopOrResume();
}

void CWavelark::ToggleMute()
{
    m_parts.playback.ToggleMute();
}

void CWavelark::OnTrayClicked()
{
    if (!m_parts.windows.BringForward())
        ShowTrayMenu();
}

void CWavelark::OnTrayDoubleClicked()
{
    if (!m_parts.windows.BringForward())
        m_parts.windows.Open();
}

void CWavelark::AddTrayMenuItems(QMenu& menu)
{
    const struct
    {
        int command;
        const char* text;
    } items[] = {
        {kCommandOpen, "Open"},
        {kCommandRandom, "Random Channel"},
        {kCommandStopResume, "Stop/Resume"},
        {0, nullptr},
        {kCommandAbout, "About us"},
        {kCommandExit, "Exit"},
    };
    const EvenLoudness* levelling = m_parts.playback.Levelling();
    for (const auto& item : items) {
        if (item.text) {
            menu.addAction(QString::fromLatin1(item.text))->setData(item.command);
            continue;
        }
        // What is kept of what plays, the timers, and how it sounds.
        menu.addSeparator();
        QAction* pause = menu.addAction(QStringLiteral("Pause"));
        pause->setData(kCommandPause);
        pause->setCheckable(true);
        menu.addAction(QStringLiteral("Back to live"))->setData(kCommandBackToLive);
        m_parts.titles.AddRecordItem(menu);
        menu.addSeparator();
        AddSleepTimerMenu(menu, m_parts.scheduled.Sleep());
        m_parts.titles.AddRecentTitles(menu);
        menu.addSeparator();
        m_parts.titles.AddNotificationsItem(menu);
        QAction* even = menu.addAction(QStringLiteral("Even loudness"));
        even->setData(kCommandEvenLoudness);
        even->setCheckable(true);
        even->setChecked(levelling && levelling->IsOn());
        even->setEnabled(levelling != nullptr);
        menu.addSeparator();
    }
}

void CWavelark::ShowEvenLoudnessInExportedMenu()
{
    const QMenu* menu = m_parts.tray.Icon().contextMenu();
    if (!menu)
        return;
    const EvenLoudness* levelling = m_parts.playback.Levelling();
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() != kCommandEvenLoudness)
            continue;
        action->setEnabled(levelling != nullptr);
        action->setChecked(levelling && levelling->IsOn());
    }
}

void CWavelark::FollowTimeShiftInExportedMenu()
{
    connect(&m_parts.playback, &RadioPlayback::TimeShiftChanged, this,
            &CWavelark::ShowTimeShiftInExportedMenu);
    connect(&m_parts.playback, &RadioPlayback::PlayingChanged, this,
            &CWavelark::ShowTimeShiftInExportedMenu);
}

void CWavelark::ShowTimeShiftInExportedMenu()
{
    if (const QMenu* menu = m_parts.tray.Icon().contextMenu())
        ShowTimeShift(*menu);
}

void CWavelark::ShowTimeShift(const QMenu& menu) const
{
    const RadioPlayback& playback = m_parts.playback;
    for (QAction* action : menu.actions()) {
        const int command = action->data().toInt();
        if (command == kCommandPause) {
            action->setEnabled(playback.IsPlaying());
            action->setChecked(playback.IsPaused());
        } else if (command == kCommandBackToLive) {
            action->setEnabled(playback.IsPlaying() && playback.IsBehindLive());
        }
    }
}

void CWavelark::ShowTrayMenu()
{
    // Made afresh at each click, so that it shows the state of now; it goes when it closes.
    auto* menu = new QMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    AddTrayMenuItems(*menu);
    ShowTimeShift(*menu);
    connect(menu, &QMenu::triggered, this, &CWavelark::RunChosenCommandLater);
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    menu->popup(QCursor::pos());
}

void CWavelark::ExportTrayMenu()
{
    // The host draws this menu from its D-Bus copy and reports the item chosen; it is never
    // shown here. Queued, so that the host's call is answered before the command runs.
    auto* menu = new QMenu();
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    AddTrayMenuItems(*menu);
    ShowTimeShift(*menu);
    connect(menu, &QMenu::triggered, this, &CWavelark::RunChosenCommandLater);
    m_parts.tray.Icon().setContextMenu(menu);
}

void CWavelark::RunChosenCommandLater(const QAction* chosen)
{
    // Read now: a popped-up menu and its items go as it closes.
    const int command = chosen->data().toInt();
    QMetaObject::invokeMethod(
        this, [this, command] { RunTrayCommand(command); }, Qt::QueuedConnection);
}

void CWavelark::ShowAbout()
{
    // One at a time, opened where the window system places it; it goes when it closes.
    if (m_about) {
        m_about->raise();
        m_about->activateWindow();
        return;
    }
    auto* about = new CRadioAbout(m_parts.skin, m_parts.versionText);
    about->setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QObject::destroyed, about, &QObject::deleteLater);
    m_about = about;
    about->show();
}

void CWavelark::RunTrayCommand(int command)
{
    if (const int minutes = SleepMinutesOfCommand(command); minutes >= 0) {
        if (!m_parts.playback.IsShutDown())
            m_parts.scheduled.Sleep().Choose(minutes);
        return;
    }
    switch (command) {
    case kCommandOpen:
        m_parts.windows.Open();
        break;
    case kCommandRandom:
        PlayChannel(QByteArrayLiteral("random"), PlayMode::Random);
        break;
    case kCommandStopResume:
        StopOrResume();
        break;
    case kCommandPause:
        m_parts.playback.SetPaused(!m_parts.playback.IsPaused());
        ShowTimeShiftInExportedMenu();
        break;
    case kCommandBackToLive:
        m_parts.playback.BackToLive();
        break;
    case kCommandEvenLoudness:
        if (EvenLoudness* levelling = m_parts.playback.Levelling())
            levelling->SetOn(!levelling->IsOn());
        // A host's menu ticks its copy itself; this keeps the two the same either way.
        ShowEvenLoudnessInExportedMenu();
        break;
    case kCommandAbout:
        ShowAbout();
        break;
    case kCommandExit:
        Exit();
        break;
    default:
        break;
    }
}

void CWavelark::Exit()
{
    RadioPlayback& playback = m_parts.playback;
    if (playback.IsShutDown())
        return;
    playback.Shutdown();
    m_parts.scheduled.Sleep().Choose(0);
    m_parts.scheduled.StopWakeChime();
    m_parts.directory.Release();
    m_parts.tray.Remove();
    m_animation.stop();
    Q_EMIT QuitRequested();
}
