#include "startup/ProgramGraph.h"

#include "app/AnsiText.h"
#include "app/SessionBus.h"
#include "directory/ContentServer.h"
#include "radio/SettingsFile.h"
#include "ui/MessageDialog.h"
#include "ui/Skin.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcProgram, "wavelark.program")

namespace {

QSize ScreenSizeOr(const QSize& given)
{
    if (!given.isEmpty())
        return given;
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().size() : QSize();
}

QDBusConnection SessionBusOrNone()
{
    return SessionBusReachable() ? QDBusConnection::sessionBus() : QDBusConnection(QString());
}

} // namespace

ProgramGraph::ProgramGraph(Skin& skin, const ContentServer& server, const InterfaceArchive& archive,
                           ProgramOptions options)
    : m_skin(skin), m_server(server), m_archive(archive), m_options(std::move(options)),
      m_playback(
          m_directory, m_server, [this](const QByteArray& text) { ShowMessageToUser(text); },
          m_options.player),
      m_search(m_directory.Package()), m_scheduled(m_playback, m_options.wallClock),
      m_titles(m_playback, SessionBusOrNone(),
               [this](const QByteArray& text) { ShowMessageToUser(text); }),
      m_toolTip(m_playback, m_tray),
      m_windows(StationContext{m_directory, m_skin, m_server, m_playback,
                               ScreenSizeOr(m_options.screen), m_options.versionText.toFloat(),
                               m_options.versionText, m_options.webEngine, &m_search}),
      // Raise opens the window as "Open" does, which also serves tray hosts that report no
      // double click; Quit takes the Exit path.
      m_mpris(m_playback, {[this] { m_controller.RunTrayCommand(CWavelark::kCommandOpen); },
                           [this] { m_controller.Exit(); }}),
      m_desktopSearch(m_search, m_playback,
                      {[this](const QString& terms) { m_windows.OpenWithSearch(terms); }}),
      m_controller({m_directory, m_playback, m_scheduled, m_titles, m_tray, m_windows, m_skin,
                    m_options.versionText})
{
    m_playback.SetClock(m_options.clock);
    m_scheduled.SetStartChannelPlay([this] { m_controller.PlayStartChannel(); });

    // The tool tip's last line tells the sleep timer or the play time; the icon and the tool
    // tip show a recording.
    QObject::connect(&m_scheduled, &ScheduledPlay::ToolTipLineChanged, &m_toolTip,
                     &TrayToolTip::SetLastLine);
    m_toolTip.SetLastLine(m_scheduled.ToolTipLine());
    QObject::connect(&m_titles, &TitleKeeping::RecordingChanged, &m_toolTip,
                     &TrayToolTip::SetRecording);
    QObject::connect(&m_titles, &TitleKeeping::RecordingChanged, &m_tray, &TrayIcon::SetRecording);

    QObject::connect(&m_windows, &RadioWindows::ExitRequested, &m_controller, &CWavelark::Exit);
    // Hide has written the settings: a changed play time applies from now on.
    QObject::connect(&m_windows, &RadioWindows::Closed, &m_scheduled, [this] {
        if (!m_playback.IsShutDown())
            m_scheduled.ApplySettings(ReadSettings(), true);
    });
}

ProgramGraph::~ProgramGraph()
{
    delete m_message.data();
}

void ProgramGraph::Start()
{
    m_controller.InstallTrayIcon();

    // The daily play time decides whether start-up plays at all; with it and the channel list
    // known the content server is asked at once, so that its round trip runs while the player
    // is built. Outside the play time the offer is still asked for, and nothing plays.
    const SettingsValues settings = ReadSettings();
    m_scheduled.ApplySettings(settings, false);
    // The package, the channel list and the favourites of earlier runs.
    m_directory.Load(m_server, m_archive);
    m_skin.SetSkinColourFromPackage(m_directory.Package().PackageFolderAddress);
    const QByteArray start = m_scheduled.StartsSilent() ? QByteArray() : m_controller.ReadStartChannel();
    const PlayMode startMode = start == "random" ? PlayMode::Random : PlayMode::ByName;
    m_playback.AskForOffer(start, startMode);

    if (m_playback.CreatePlayer()) {
        // The exported menu was made with the icon, before the player.
        m_controller.ShowEvenLoudnessInExportedMenu();
        m_controller.FollowTimeShiftInExportedMenu();
    } else {
        // Without a player the program has no purpose: end quietly once the loop runs.
        qCWarning(lcProgram) << "no audio player could be created; quitting";
        QMetaObject::invokeMethod(&m_controller, &CWavelark::QuitRequested, Qt::QueuedConnection);
    }
    // The previous run's volume reaches the player before anything plays.
    m_playback.SetVolume(settings.volume);

    // Titles are kept from the first one on, and the recorder sees every stream from its start.
    m_titles.AttachRecorder();
    Publish();

    // The icon is there and the menu answers while the server is asked which channels the
    // package offers; the start channel plays when the answer comes.
    m_playback.PlayWhenOffered(start, startMode);
    m_controller.StartAnimation();
}

void ProgramGraph::Publish()
{
    if (!SessionBusReachable()) {
        qCInfo(lcProgram) << "no D-Bus session bus (none named in the environment, no socket in "
                             "$XDG_RUNTIME_DIR): desktop media controls cannot reach Wavelark";
        return;
    }
    m_desktopSearch.Publish(QDBusConnection::sessionBus());
    m_mpris.Publish(QDBusConnection::sessionBus());
}

void ProgramGraph::ShowMessageToUser(const QByteArray& text)
{
    // One message at a time: every play request that fails while one is open (a held media
    // key, a script on the desktop bus) goes to the log instead of stacking windows.
    if (m_message) {
        qCInfo(lcProgram).noquote()
            << "not shown while another message is open:" << DecodeAnsi(text);
        return;
    }
    m_message = ShowMessage(text, m_skin);
}
