#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// Tells the audio time of a stream from its own bytes, without decoding: MPEG audio and ADTS
// frames are counted by their headers, Ogg pages read by their granule positions. Each frame
// or page start becomes a cue (byte offset, audio time before it), which is where a decoder can
// begin. Other streams give no cues.
class StreamClock
{
public:
    struct Cue
    {
        qint64 offset = 0; // in the bytes fed so far
        qint64 timeUs = 0; // audio time before that byte
    };

    // Takes the next bytes; appends the cues of the frames that begin in them.
    void Feed(QByteArrayView bytes, QList<Cue>& cues);
    // Audio time of the whole frames fed so far.
    qint64 TimeUs() const { return m_timeUs; }
    // An Ogg stream's header pages (a decoder begun mid-stream needs them first); empty for
    // other streams and until they are all seen.
    QByteArray OggHeaders() const { return m_oggHeadersDone ? m_oggHeaders : QByteArray(); }

private:
    enum class Kind { Unknown, Mpeg, Ogg, Opaque };

    // The length and audio time of the frame at `data`, or 0 when no frame header is there.
    static int MpegFrame(const uchar* data, qsizetype size, qint64& durationUs);
    // Consumes whole pages or frames from m_pending; false when more bytes are needed.
    bool TakeMpeg(QList<Cue>& cues);
    bool TakeOgg(QList<Cue>& cues);

    Kind m_kind = Kind::Unknown;
    QByteArray m_pending;
    qint64 m_pendingOffset = 0; // offset of m_pending's first byte
    qint64 m_timeUs = 0;
    // Ogg: the rate and granule the first audio page counts from.
    int m_oggRate = 0;
    qint64 m_oggFirstGranule = -1;
    qint64 m_chainBaseUs = 0;
    QByteArray m_oggHeaders;
    bool m_oggHeadersDone = false;
};
