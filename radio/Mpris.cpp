/*
 * Presents RadioPlayback on the D-Bus session bus as an MPRIS player. The constructor creates the
 * root and player adaptors as children, and those forward the bus calls here; Publish exports them
 * and claims the service name. Commands run later through Later, so the bus call is answered
 * first, while property reads come straight from the playback. Playback signals drive
 * AnnounceChanges, which compares with m_announced and sends one PropertiesChanged holding only
 * what differs; seeks go out as a separate Seeked signal. Nothing is sent until Publish succeeds,
 * though the snapshot keeps being updated.
 */
#include "radio/Mpris.h"

#include "app/AnsiText.h"
#include "radio/MprisPlayer.h"
#include "radio/MprisRoot.h"
#include "radio/RadioPlayback.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcMpris, "wavelark.mpris")

Mpris::Mpris(RadioPlayback& playback, Actions actions, QObject* parent)
    : QObject(parent), m_playback(playback), m_actions(std::move(actions)), m_bus(QString())
{
    // Parented to this, the adaptors are deleted with it and exported by registerObject's
    // ExportAdaptors in Publish.
    new MprisRoot(this);
    new MprisPlayer(this);
    // The baseline that the first AnnounceChanges compares against.
    m_announced = CurrentState();
    connect(&m_playback, &RadioPlayback::PlayingChanged, this, &Mpris::AnnounceChanges);
    connect(&m_playback, &RadioPlayback::SelectedChannelChanged, this, &Mpris::AnnounceChanges);
    connect(&m_playback, &RadioPlayback::StreamTitleChanged, this, &Mpris::AnnounceChanges);
    connect(&m_playback, &RadioPlayback::VolumeChanged, this, &Mpris::AnnounceChanges);
    connect(&m_playback, &RadioPlayback::TimeShiftChanged, this, &Mpris::AnnounceChanges);
    connect(&m_playback, &RadioPlayback::Seeked, this, &Mpris::AnnounceSeek);
}

Mpris::~Mpris()
{
    // Only undoes what a successful Publish did.
    if (!m_published)
        return;
    m_bus.unregisterService(QString::fromLatin1(kServiceName));
    m_bus.unregisterObject(QString::fromLatin1(kObjectPath));
}

bool Mpris::Publish(const QDBusConnection& bus)
{
    if (m_published)
        return true;
    if (!bus.isConnected()) {
        qCInfo(lcMpris).noquote()
            << QStringLiteral("no D-Bus session bus (%1): desktop media controls cannot reach "
                              "Wavelark")
                   .arg(bus.lastError().message());
        return false;
    }
    const QString path = QString::fromLatin1(kObjectPath);
    const QString name = QString::fromLatin1(kServiceName);
    // A copy, because registering changes the connection and the parameter is const.
    QDBusConnection connection = bus;
    if (!connection.registerObject(path, this, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris).noquote() << "cannot export" << path << "on the session bus";
        return false;
    }
    // Never take the name from another owner and never wait in line for it: one program owns
    // it, and a second one must not steal the desktop's media keys.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        qCWarning(lcMpris).noquote()
            << name << "is taken on the session bus:"
            << (reply.isValid() ? QStringLiteral("owned by another program")
                                : reply.error().message());
        // Unexports the object again, so a failed Publish leaves nothing on the bus.
        connection.unregisterObject(path);
        return false;
    }
    m_bus = connection;
    m_published = true;
    // Resets the baseline to what clients will read right after publication.
    m_announced = CurrentState();
    qCInfo(lcMpris).noquote() << "on the session bus as" << name;
    return true;
}

void Mpris::Later(std::function<void()> action)
{
    // The queued call is posted to the event loop of this object's thread and runs after the
    // current bus call returns.
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void Mpris::Raise()
{
    Later([this] {
        // An empty action does nothing.
        if (m_actions.raise)
            m_actions.raise();
    });
}

void Mpris::Quit()
{
    Later([this] {
        if (m_actions.quit)
            m_actions.quit();
    });
}

QString Mpris::PlaybackStatus() const
{
    // Not playing counts as stopped, whatever the pause state.
    if (!m_playback.IsPlaying())
        return QStringLiteral("Stopped");
    return m_playback.IsPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

// Gives, for example, "/org/wavelark/channel/4142" for the name "AB".
QString Mpris::TrackIdFor(const QByteArray& channelName)
{
    if (channelName.isEmpty())
        return QString::fromLatin1(kNoTrack);
    // Object path elements allow only [A-Za-z0-9_]; hex keeps every name distinct.
    return QStringLiteral("/org/wavelark/channel/") + QString::fromLatin1(channelName.toHex());
}

QVariantMap Mpris::Metadata() const
{
    const QByteArray& name = m_playback.SelectedChannelName();
    QVariantMap metadata;
    // The track id is always present, even with no channel selected.
    metadata.insert(QStringLiteral("mpris:trackid"),
                    QVariant::fromValue(QDBusObjectPath(TrackIdFor(name))));
    if (name.isEmpty())
        return metadata;
    const QString channel = m_playback.SelectedChannelText();
    const QString& title = m_playback.StreamTitle();
    // Without a stream title, the channel's text is shown as the title.
    metadata.insert(QStringLiteral("xesam:title"), title.isEmpty() ? channel : title);
    metadata.insert(QStringLiteral("xesam:album"), channel);
    // A live channel's length is what has been received of it so far.
    if (m_playback.IsPlaying())
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(m_playback.ReceivedUs()));
    return metadata;
}

// For example, 0.456 gives lround(45.6) = 46, and 1.7 is capped to 1.0, giving 100.
int Mpris::LevelForVolume(double volume)
{
    // Negative volumes mean silence; NaN too.
    if (!(volume > 0.0))
        return 0;
    return int(std::lround(std::min(volume, 1.0) * 100.0));
}

double Mpris::VolumeForLevel(int level)
{
    // Out-of-range levels are clamped first: 150 gives 1.0 and -5 gives 0.0.
    return std::clamp(level, 0, 100) / 100.0;
}

double Mpris::Volume() const
{
    // Read back from the playback's level, so a volume set to 0.456 reads 0.46.
    return VolumeForLevel(m_playback.Volume());
}

void Mpris::SetVolume(double volume)
{
    // Like the slider: the player follows at once; the settings file keeps its value until the
    // radio window writes it.
    const int level = LevelForVolume(volume);
    // An unchanged level is not passed on.
    if (level != m_playback.Volume())
        m_playback.SetVolume(level);
}

bool Mpris::CanPlay() const
{
    return !m_playback.SelectedChannelName().isEmpty();
}

void Mpris::Play()
{
    Later([this] {
        if (!m_playback.IsPlaying())
            m_playback.StopOrResume();
        else
            m_playback.SetPaused(false);
    });
}

void Mpris::Pause()
{
    // The stream is received on while the audio waits.
    Later([this] { m_playback.SetPaused(true); });
}

void Mpris::Stop()
{
    Later([this] {
        // The check keeps Stop from starting playback, because StopOrResume resumes when nothing
        // plays.
        if (m_playback.IsPlaying())
            m_playback.StopOrResume();
    });
}

void Mpris::PlayPause()
{
    Later([this] {
        // While playing, this toggles the pause; otherwise it starts the selected channel.
        if (m_playback.IsPlaying())
            m_playback.SetPaused(!m_playback.IsPaused());
        else
            m_playback.StopOrResume();
    });
}

void Mpris::Next()
{
    Later([this] { m_playback.PlayChannel(QByteArrayLiteral("random"), PlayMode::Random); });
}

void Mpris::Seek(qlonglong offsetUs)
{
    // A relative offset in µs, which the playback ignores while nothing plays.
    Later([this, offsetUs] { m_playback.SeekBy(offsetUs); });
}

void Mpris::SetPosition(const QString& trackId, qlonglong positionUs)
{
    // A position meant for another channel is stale and ignored, as MPRIS asks.
    if (trackId != TrackIdFor(m_playback.SelectedChannelName()) || positionUs < 0)
        return;
    // Turns the absolute position into an offset, using the position when the action runs: at 30
    // s, asking for 10 s seeks by -20000000 µs.
    Later([this, positionUs] { m_playback.SeekBy(positionUs - m_playback.PositionUs()); });
}

qlonglong Mpris::Position() const
{
    // 0 while nothing plays.
    return m_playback.PositionUs();
}

void Mpris::AnnounceSeek(qint64 positionUs)
{
    if (!m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QString::fromLatin1(kPlayerInterface),
                                                     QStringLiteral("Seeked"));
    // MPRIS Seeked carries the new position as a 64-bit microsecond count.
    signal << qlonglong(positionUs);
    m_bus.send(signal);
}

Mpris::PlayerState Mpris::CurrentState() const
{
    return {PlaybackStatus(), Metadata(), m_playback.Volume(), CanPlay()};
}

void Mpris::AnnounceChanges()
{
    const PlayerState now = CurrentState();
    QVariantMap changed;
    if (now.playbackStatus != m_announced.playbackStatus)
        changed.insert(QStringLiteral("PlaybackStatus"), now.playbackStatus);
    // The length grows all the time: it goes out with the other changes, never alone.
    QVariantMap nowMetadata = now.metadata;
    QVariantMap announcedMetadata = m_announced.metadata;
    // Both copies lose the length before the comparison, but the metadata sent still includes the
    // current length.
    nowMetadata.remove(QStringLiteral("mpris:length"));
    announcedMetadata.remove(QStringLiteral("mpris:length"));
    if (nowMetadata != announcedMetadata)
        changed.insert(QStringLiteral("Metadata"), now.metadata);
    // Compared as MPRIS volumes, the same values clients read.
    if (VolumeForLevel(now.volumeLevel) != VolumeForLevel(m_announced.volumeLevel))
        changed.insert(QStringLiteral("Volume"), VolumeForLevel(now.volumeLevel));
    if (now.canPlay != m_announced.canPlay)
        changed.insert(QStringLiteral("CanPlay"), now.canPlay);
    // The baseline moves on even when nothing is sent, so the same change is never announced
    // twice.
    m_announced = now;
    if (changed.isEmpty() || !m_published)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kObjectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // Arguments are the interface, the changed values and an empty list of invalidated names.
    signal << QString::fromLatin1(kPlayerInterface) << changed << QStringList();
    m_bus.send(signal);
}
