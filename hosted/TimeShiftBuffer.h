#pragma once

#include "hosted/StreamClock.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

// The stream's own bytes as received, kept on disk so that the listener can be behind live:
// a ring in one file, bounded in bytes and in audio time, whose oldest bytes leave first.
// Each connection of the channel is a segment of its own; a reconnect leaves a gap between
// them, and the time line (microseconds of audio since the channel started) runs on across it.
//
// The file is made private in a private folder, never through a link, and removed with the
// buffer (the folder too, once empty). Thread-safe: bytes arrive on GStreamer's streaming
// threads, and are read on a decoder's.
class TimeShiftBuffer
{
public:
    struct Limits
    {
        qint64 maxBytes = 256 * 1024 * 1024;
        qint64 maxUs = qint64(30) * 60 * 1000000;
    };
    // Where a decoder can begin: a byte offset and the time line at it.
    struct Cue
    {
        qint64 offset = 0;
        qint64 timeUs = 0;
    };

    // The buffer in `folder` (made 0700 when missing), or nullptr when the folder is not a
    // private directory of this user or the file cannot be made.
    static std::unique_ptr<TimeShiftBuffer> Create(const QString& folder, Limits limits);
    // The default folder: "wavelark" in the user's cache folder ($XDG_CACHE_HOME).
    static QString DefaultFolder();
    // The name the next buffer's file gets in its folder (one per buffer of this process).
    static QString NextFileName();
    ~TimeShiftBuffer();
    TimeShiftBuffer(const TimeShiftBuffer&) = delete;
    TimeShiftBuffer& operator=(const TimeShiftBuffer&) = delete;

    // A new connection begins: its bytes form the next segment.
    void BeginSegment();
    // Bytes of the current segment; false when the file cannot be written (the buffer is then
    // spent and keeps what it had).
    bool Append(QByteArrayView bytes);

    // The time line kept: the oldest cue's time, and the time received so far.
    qint64 OldestUs() const;
    qint64 NewestUs() const;
    // The time line at the start of the current segment.
    qint64 SegmentStartUs() const;
    // The last cue at or before `timeUs`, or the oldest one when that time has left the buffer;
    // nothing while no cue is kept.
    std::optional<Cue> CueAt(qint64 timeUs) const;
    // What a decoder beginning at `offset` needs first (an Ogg segment's header pages).
    QByteArray PrefixFor(qint64 offset) const;
    // Up to `max` bytes from `offset` on: 0 when none has arrived there yet, -1 when the bytes
    // there have left the buffer.
    qint64 Read(qint64 offset, char* into, qint64 max) const;
    qint64 OldestOffset() const;
    QString FilePath() const { return m_path; }

private:
    struct Segment
    {
        qint64 startOffset = 0;
        qint64 startUs = 0;
        StreamClock clock;
    };

    TimeShiftBuffer(QString folder, QString path, int fd, Limits limits);
    // Drops what the bounds no longer allow; mutex held.
    void Evict();

    static std::atomic<int> s_serial;

    const QString m_folder;
    const QString m_path;
    const int m_fd;
    const Limits m_limits;

    mutable std::mutex m_mutex;
    std::deque<Segment> m_segments; // guarded; the last one receives
    std::deque<Cue> m_cues;         // guarded; thinned to a few per second
    qint64 m_written = 0;           // guarded; bytes appended so far (the next offset)
    qint64 m_oldest = 0;            // guarded; the first offset still kept
    bool m_failed = false;          // guarded
};
