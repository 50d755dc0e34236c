/*
 * Acts as the D-Bus adaptor for the MPRIS player interface, and does no work of its own: each
 * property read and method call is passed to the owning Mpris, which reads the playback or queues
 * the command.
 */
#include "radio/MprisPlayer.h"

#include "radio/Mpris.h"

// The owner must not be null; it is also the adaptor's QObject parent, so the reference stays
// valid for the adaptor's life.
MprisPlayer::MprisPlayer(Mpris* owner) : QDBusAbstractAdaptor(owner), m_owner(*owner)
{
    // Mpris sends Seeked and PropertiesChanged itself, so nothing is relayed automatically.
    setAutoRelaySignals(false);
}

QString MprisPlayer::PlaybackStatus() const
{
    return m_owner.PlaybackStatus();
}

QVariantMap MprisPlayer::Metadata() const
{
    return m_owner.Metadata();
}

double MprisPlayer::Volume() const
{
    return m_owner.Volume();
}

void MprisPlayer::SetVolume(double volume)
{
    m_owner.SetVolume(volume);
}

bool MprisPlayer::CanPlay() const
{
    return m_owner.CanPlay();
}

void MprisPlayer::Next()
{
    m_owner.Next();
}

void MprisPlayer::Pause()
{
    m_owner.Pause();
}

void MprisPlayer::PlayPause()
{
    m_owner.PlayPause();
}

void MprisPlayer::Stop()
{
    m_owner.Stop();
}

void MprisPlayer::Play()
{
    m_owner.Play();
}

qlonglong MprisPlayer::Position() const
{
    return m_owner.Position();
}

void MprisPlayer::Seek(qlonglong Offset)
{
    m_owner.Seek(Offset);
}

void MprisPlayer::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    // Passes the object path as a string, which Mpris compares with the selected channel's track
    // id.
    m_owner.SetPosition(TrackId.path(), Position);
}
