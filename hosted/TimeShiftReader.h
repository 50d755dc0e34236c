#pragma once

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>

class TimeShiftBuffer;
struct _GstCaps;
struct _GstElement;

// Plays the buffer from a chosen moment: a pipeline of its own decodes the stream's bytes from
// the buffer (appsrc, decodebin) into the live stream's audio format, and the live stream's
// sink takes that audio in place of its own (Take), so that one sink, one clock and one capture
// serve both. The decoder runs only a few buffers ahead of what is taken.
class TimeShiftReader
{
public:
    // A reader that begins at the buffer's cue for `timeUs` (the oldest kept moment when that
    // has left the buffer), with audio in `caps`; nullptr when the pipeline cannot be made.
    static std::unique_ptr<TimeShiftReader> Create(std::shared_ptr<TimeShiftBuffer> buffer,
                                                   qint64 timeUs, _GstCaps* caps);
    ~TimeShiftReader();
    TimeShiftReader(const TimeShiftReader&) = delete;
    TimeShiftReader& operator=(const TimeShiftReader&) = delete;

    // Streaming thread of the live stream: fills `size` bytes at `into` with the next audio;
    // what is not decoded yet is silence. Returns the bytes of audio given.
    qint64 Take(unsigned char* into, qint64 size);
    // The time line of the audio taken so far.
    qint64 PositionUs() const;
    // Whether the reader has read everything received and waits at the live edge.
    bool CaughtUp() const { return m_caughtUp.load(); }
    // Linear amplitude factor of what Take gives (the user's volume, the levelling gain).
    void SetVolume(double factor, bool mute);

private:
    struct Feed;

    TimeShiftReader() = default;

    std::shared_ptr<Feed> m_feed;
    _GstElement* m_pipeline = nullptr;
    _GstElement* m_sink = nullptr;
    _GstElement* m_volume = nullptr;
    std::atomic<bool> m_caughtUp{false};
    qint64 m_startUs = 0;
    qint64 m_bytesPerSecond = 0;
    std::mutex m_takeMutex;
    QByteArray m_pending;          // guarded by m_takeMutex; decoded audio not yet taken
    qint64 m_skip = 0;             // guarded; bytes of audio before the moment asked for
    std::atomic<qint64> m_taken{0}; // bytes of audio taken
};
