/*
 * Implements StreamClock. Feed buffers bytes and first decides the stream's kind: Ogg if the data
 * begins with "OggS", MPEG audio or ADTS once two frame headers are found back to back, and opaque
 * after 64 KiB with neither. Once the kind is known, TakeMpeg or TakeOgg consume whole frames or
 * pages from m_pending; each appends a cue and advances m_timeUs. m_pendingOffset follows the
 * stream offset of m_pending's first byte, so cues give offsets in the whole stream however much
 * is buffered.
 */
#include "hosted/StreamClock.h"

#include <cstring>

namespace {

// Bytes looked through for a first frame before a stream is taken as one without cues.
constexpr qsizetype kMaxSniffBytes = 64 * 1024;
// Ogg header pages beyond this total are not kept.
constexpr qsizetype kMaxOggHeaderBytes = 256 * 1024;
// The fixed part of an Ogg page header; byte 26 holds the number of segment-table entries.
constexpr int kOggPageHeader = 27;

// Columns are the 4-bit bitrate index, in kbit/s. Index 0 (free format) and 15 are rejected before
// lookup.
constexpr int kMpegBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // 1, layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // 1, layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // 1, layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // 2 and 2.5, layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // 2 and 2.5, II, III
};
// Rows are MPEG 1, 2 and 2.5; columns are the 2-bit rate index, and index 3 is rejected.
constexpr int kMpegRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
constexpr int kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                22050, 16000, 12000, 11025, 8000,  7350};

// Least significant byte first: bytes 0x44 0xAC 0x00 0x00 give 0xAC44, that is 44100.
qint64 LittleEndian(const uchar* data, int bytes)
{
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | data[i];
    return qint64(value);
}

} // namespace

int StreamClock::MpegFrame(const uchar* p, qsizetype size, qint64& durationUs)
{
    if (size < 7 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return 0;
    // These bits set mean a 12-bit sync and a layer field of 0, which marks ADTS rather than an
    // MPEG audio layer.
    if ((p[1] & 0xF6) == 0xF0) { // ADTS: AAC with a 12-bit sync and layer 0
        const int rateIndex = (p[2] >> 2) & 0x0F;
        // The 13-bit frame length, header included.
        const int length = ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
        if (rateIndex >= 13 || length < 7)
            return 0;
        // Each raw block holds 1024 samples. One block at 44100 Hz gives 1024 * 1000000 / 44100 =
        // 23219 µs.
        durationUs = qint64(1024) * ((p[6] & 0x03) + 1) * 1000000 / kAdtsRates[rateIndex];
        return length;
    }
    const int version = (p[1] >> 3) & 0x03; // 0: 2.5, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 0x03;   // 3: I, 2: II, 1: III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 0x03;
    const int padding = (p[2] >> 1) & 0x01;
    // Rejects the reserved version and layer, free-format and invalid bitrates, and the reserved
    // rate index.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return 0;
    const bool one = version == 3;
    const int table = one ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = kMpegBitrates[table][bitrateIndex] * 1000;
    const int rate = kMpegRates[one ? 0 : (version == 2 ? 1 : 2)][rateIndex];
    int length = 0;
    int samples = 0;
    if (layer == 3) {
        length = (12 * bitrate / rate + padding) * 4;
        samples = 384;
    } else {
        const bool half = layer == 1 && !one;
        // MPEG 1 layer III at 128 kbit/s and 44100 Hz without padding: 144 * 128000 / 44100 = 417
        // bytes and 1152 samples, so 26122 µs.
        length = (half ? 72 : 144) * bitrate / rate + padding;
        samples = half ? 576 : 1152;
    }
    durationUs = qint64(samples) * 1000000 / rate;
    return length;
}

void StreamClock::Feed(QByteArrayView bytes, QList<Cue>& cues)
{
    // An opaque stream is only counted, so later offsets stay right.
    if (m_kind == Kind::Opaque) {
        m_pendingOffset += bytes.size();
        return;
    }
    m_pending.append(bytes.data(), bytes.size());
    if (m_kind == Kind::Unknown) {
        // Ogg is recognized only when the buffered data begins with the capture pattern.
        if (m_pending.size() >= 4 && m_pending.startsWith("OggS")) {
            m_kind = Kind::Ogg;
        } else {
            const auto* data = reinterpret_cast<const uchar*>(m_pending.constData());
            // Each call rescans all buffered bytes from the start, looking for a frame whose
            // successor also parses.
            for (qsizetype i = 0; i + 7 <= m_pending.size() && m_kind == Kind::Unknown; ++i) {
                qint64 duration = 0;
                const int length = MpegFrame(data + i, m_pending.size() - i, duration);
                // Two headers in a row: a sync word inside other data is not taken for one.
                if (length > 0 && i + length + 7 <= m_pending.size() &&
                    MpegFrame(data + i + length, m_pending.size() - i - length, duration) > 0) {
                    m_kind = Kind::Mpeg;
                    // Bytes before the first frame are dropped, and the offset moves past them.
                    m_pending.remove(0, i);
                    m_pendingOffset += i;
                }
            }
            if (m_kind == Kind::Unknown) {
                // The offset is still zero while the kind is unknown, so this gives up once more
                // than 64 KiB is buffered; those bytes are then counted and freed.
                if (m_pendingOffset + m_pending.size() > kMaxSniffBytes) {
                    m_kind = Kind::Opaque;
                    m_pendingOffset += m_pending.size();
                    m_pending.clear();
                }
                return;
            }
        }
    }
    if (m_kind == Kind::Mpeg) {
        // Drains every whole frame now buffered; a partial frame waits for the next Feed.
        while (TakeMpeg(cues)) {
        }
    } else {
        while (TakeOgg(cues)) {
        }
    }
}

bool StreamClock::TakeMpeg(QList<Cue>& cues)
{
    const auto* data = reinterpret_cast<const uchar*>(m_pending.constData());
    qint64 duration = 0;
    const int length = MpegFrame(data, m_pending.size(), duration);
    if (length == 0) {
        if (m_pending.size() < 7)
            return false;
        // Lost sync (damaged bytes, a tag): on to the next byte that may begin a frame.
        const char* next = static_cast<const char*>(std::memchr(data + 1, 0xFF, m_pending.size() - 1));
        // Skips to the next 0xFF after the first byte, or drops everything when there is none.
        const qsizetype skip = next ? next - m_pending.constData() : m_pending.size();
        m_pending.remove(0, skip);
        m_pendingOffset += skip;
        return !m_pending.isEmpty();
    }
    if (m_pending.size() < length)
        return false;
    // The cue records the time before this frame; the frame's duration is added after it.
    cues.append(Cue{m_pendingOffset, m_timeUs});
    m_timeUs += duration;
    m_pending.remove(0, length);
    m_pendingOffset += length;
    return true;
}

bool StreamClock::TakeOgg(QList<Cue>& cues)
{
    if (m_pending.size() < kOggPageHeader)
        return false;
    const auto* p = reinterpret_cast<const uchar*>(m_pending.constData());
    if (std::memcmp(p, "OggS", 4) != 0) {
        const qsizetype next = m_pending.indexOf("OggS", 1);
        // With no capture pattern, the last 3 bytes are kept, since the pattern may straddle two
        // Feed calls.
        const qsizetype skip = next > 0 ? next : m_pending.size() - 3;
        m_pending.remove(0, skip);
        m_pendingOffset += skip;
        return next > 0;
    }
    const int segments = p[26];
    if (m_pending.size() < kOggPageHeader + segments)
        return false;
    qsizetype length = kOggPageHeader + segments;
    // A page's length is the header, the segment table, and the sum of the table's lacing values.
    for (int i = 0; i < segments; ++i)
        length += p[kOggPageHeader + i];
    if (m_pending.size() < length)
        return false;
    // Bit 0x02 of the header-type byte marks a stream's first page; bytes 6 to 13 hold the granule
    // position.
    const bool beginsStream = (p[5] & 0x02) != 0;
    const qint64 granule = LittleEndian(p + 6, 8);
    const uchar* body = p + kOggPageHeader + segments;
    const qsizetype bodySize = length - kOggPageHeader - segments;
    if (beginsStream) {
        // A new chain (or the first): its headers are collected afresh, its time counts on.
        if (m_oggFirstGranule >= 0 || m_oggHeadersDone) {
            m_oggHeaders.clear();
            m_oggHeadersDone = false;
            m_oggFirstGranule = -1;
        }
        // A Vorbis identification header carries its rate at byte 12; Opus granules always count
        // at 48 kHz.
        if (bodySize >= 16 && std::memcmp(body, "\x01vorbis", 7) == 0)
            m_oggRate = int(LittleEndian(body + 12, 4));
        else if (bodySize >= 8 && std::memcmp(body, "OpusHead", 8) == 0)
            m_oggRate = 48000;
    }
    // Pages with granule 0 before any audio are header pages, kept up to kMaxOggHeaderBytes; a
    // page past that limit is skipped but the pages after it are still read.
    if (granule == 0 && !m_oggHeadersDone) {
        if (m_oggHeaders.size() + length <= kMaxOggHeaderBytes)
            m_oggHeaders.append(m_pending.constData(), length);
    } else if (granule > 0) {
        m_oggHeadersDone = true;
        // With an unknown rate, audio pages give no cues, but the headers still count as done.
        if (m_oggRate > 0) {
            if (m_oggFirstGranule < 0) {
                // The first audio page's own length is unknown: time counts from its end.
                m_oggFirstGranule = granule;
                m_chainBaseUs = m_timeUs;
            }
            cues.append(Cue{m_pendingOffset, m_timeUs});
            // A granule is the position at the page's end. At 48000 Hz with a first granule of
            // 960, the page at 1920 sets time to base + 960 * 1000000 / 48000 = base + 20000 µs.
            m_timeUs = m_chainBaseUs + (granule - m_oggFirstGranule) * 1000000 / m_oggRate;
        }
    }
    m_pending.remove(0, length);
    m_pendingOffset += length;
    return true;
}
