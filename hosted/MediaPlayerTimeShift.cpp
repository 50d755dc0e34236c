#include "hosted/MediaPlayer.h"

#include "hosted/MediaPlayerBridge.h"

#include <algorithm>
#include <cmath>
#include <gst/audio/audio.h>
#include <gst/audio/streamvolume.h>

// Time-shift: the stream is received into the buffer all the time; pausing silences the sink,
// and playing behind live replaces the live audio at the sink by the buffer's (see
// TimeShiftReader), so that the network side never waits for the listener.

namespace {

// How often a reader is looked at to see whether it has reached the live edge.
constexpr auto kReaderCheck = std::chrono::milliseconds(250);

} // namespace

void MediaPlayer::SetTimeShift(bool on)
{
    m_timeShiftOn = on;
    if (!on)
        EndTimeShift();
}

void MediaPlayer::SetTimeShiftLimits(qint64 maxBytes, std::chrono::microseconds maxTime)
{
    m_shiftMaxBytes = maxBytes;
    m_shiftMaxTime = maxTime;
}

void MediaPlayer::PrepareTimeShift(const QString& address)
{
    // The same address again is a reconnect of the channel: its buffer runs on across the gap.
    if (address != m_shiftAddress)
        EndTimeShift();
    m_shiftAddress = address;
    if (!m_timeShiftOn || m_bridge->ShiftBuffer())
        return;
    TimeShiftBuffer::Limits limits;
    limits.maxBytes = m_shiftMaxBytes;
    limits.maxUs = m_shiftMaxTime.count();
    std::shared_ptr<TimeShiftBuffer> buffer =
        TimeShiftBuffer::Create(TimeShiftBuffer::DefaultFolder(), limits);
    const std::lock_guard lock(m_bridge->shiftMutex);
    m_bridge->shiftBuffer = std::move(buffer);
    m_bridge->lastFeed.store(0);
}

void MediaPlayer::EndTimeShift()
{
    const bool wasBehind = IsBehindLive();
    std::shared_ptr<TimeShiftReader> reader;
    std::shared_ptr<TimeShiftBuffer> buffer;
    {
        const std::lock_guard lock(m_bridge->shiftMutex);
        m_bridge->shiftSilent = false;
        std::swap(reader, m_bridge->shiftReader);
        std::swap(buffer, m_bridge->shiftBuffer);
    }
    // Let go of outside the lock: a reader stops its pipeline, the buffer removes its file.
    reader.reset();
    buffer.reset();
    m_readerTimer.stop();
    m_paused = false;
    m_shiftAddress.clear();
    if (wasBehind)
        Q_EMIT TimeShiftChanged();
}

bool MediaPlayer::IsBehindLive() const
{
    return m_paused || m_bridge->Reader() != nullptr;
}

qint64 MediaPlayer::LivePositionUs() const
{
    const GstCapsPtr caps(gst_pad_get_current_caps(m_pipeline->sinkPad.get()));
    GstAudioInfo info;
    if (!caps || !gst_audio_info_from_caps(&info, caps.get()) || info.rate <= 0)
        return 0;
    const std::shared_ptr<TimeShiftBuffer> buffer = m_bridge->ShiftBuffer();
    const qint64 start = buffer ? buffer->SegmentStartUs() : 0;
    return start + m_bridge->liveBytes.load() * 1000000 / (qint64(info.rate) * info.bpf);
}

qint64 MediaPlayer::PositionUs() const
{
    if (m_paused)
        return m_pausedAtUs;
    if (const auto reader = m_bridge->Reader())
        return reader->PositionUs();
    return LivePositionUs();
}

qint64 MediaPlayer::ReceivedUs() const
{
    const std::shared_ptr<TimeShiftBuffer> buffer = m_bridge->ShiftBuffer();
    return buffer ? buffer->NewestUs() : 0;
}

bool MediaPlayer::Pause()
{
    if (m_paused)
        return true;
    if (!m_bridge->ShiftBuffer() || !m_stallTimer.isActive())
        return false;
    m_pausedAtUs = PositionUs();
    m_bridge->SwapReader(nullptr, true);
    m_readerTimer.stop();
    m_paused = true;
    qCInfo(lcPlayer) << "paused at" << m_pausedAtUs / 1000 << "ms";
    Q_EMIT TimeShiftChanged();
    return true;
}

bool MediaPlayer::Resume()
{
    if (!m_paused)
        return false;
    m_paused = false;
    if (!StartReader(m_pausedAtUs)) {
        // Nothing to play from (a stream whose time cannot be told): live again.
        m_bridge->SwapReader(nullptr, false);
        qCInfo(lcPlayer) << "resumed live: the buffer has nothing to play from";
    }
    Q_EMIT TimeShiftChanged();
    return true;
}

bool MediaPlayer::BackToLive()
{
    if (!IsBehindLive())
        return false;
    m_bridge->SwapReader(nullptr, false);
    m_readerTimer.stop();
    m_paused = false;
    qCInfo(lcPlayer) << "back to live";
    Q_EMIT TimeShiftChanged();
    Q_EMIT Seeked(PositionUs());
    return true;
}

bool MediaPlayer::SeekBy(qint64 offsetUs)
{
    const std::shared_ptr<TimeShiftBuffer> buffer = m_bridge->ShiftBuffer();
    if (!buffer || !m_stallTimer.isActive())
        return false;
    const qint64 live = LivePositionUs();
    const qint64 target = std::max(PositionUs() + offsetUs, buffer->OldestUs());
    if (m_paused) {
        m_pausedAtUs = std::min(target, live);
        Q_EMIT Seeked(m_pausedAtUs);
        return true;
    }
    if (target >= live) {
        if (!BackToLive())
            Q_EMIT Seeked(PositionUs());
        return true;
    }
    const bool wasBehind = IsBehindLive();
    if (!StartReader(target))
        return false;
    if (!wasBehind)
        Q_EMIT TimeShiftChanged();
    Q_EMIT Seeked(target);
    return true;
}

bool MediaPlayer::StartReader(qint64 timeUs)
{
    const GstCapsPtr caps(gst_pad_get_current_caps(m_pipeline->sinkPad.get()));
    std::shared_ptr<TimeShiftReader> reader =
        TimeShiftReader::Create(m_bridge->ShiftBuffer(), timeUs, caps.get());
    if (!reader)
        return false;
    m_bridge->SwapReader(reader, false);
    UpdateReaderVolume();
    m_readerTimer.start(kReaderCheck);
    return true;
}

void MediaPlayer::UpdateReaderVolume()
{
    const std::shared_ptr<TimeShiftReader> reader = m_bridge->Reader();
    if (!reader)
        return;
    // The live audio passes the levelling and the user's volume before the sink; the
    // buffer's audio, which enters at the sink, gets the same from its own volume element.
    const double volume = gst_stream_volume_get_volume(
        GST_STREAM_VOLUME(m_pipeline->playbin.get()), GST_STREAM_VOLUME_FORMAT_LINEAR);
    const double gain = std::pow(10.0, LoudnessGain() / 20.0);
    reader->SetVolume(volume * gain, Muted());
}

void MediaPlayer::CheckReader()
{
    const std::shared_ptr<TimeShiftReader> reader = m_bridge->Reader();
    if (!reader) {
        m_readerTimer.stop();
        return;
    }
    // At the newest bytes the reader would only wait for the network: the live stream is
    // the same audio without the wait.
    if (reader->CaughtUp())
        BackToLive();
}
