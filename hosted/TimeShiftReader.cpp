/*
 * Decodes audio held in a TimeShiftBuffer through a private GStreamer pipeline and hands the
 * decoded PCM to a caller that pulls it with Take. Create checks the caps, finds the buffer's cue
 * for the requested time and builds appsrc, decodebin, converters, a capsfilter, a volume element
 * and an appsink. It then hooks a shared Feed to appsrc's need-data signal. On the source thread,
 * Feed pushes the prefix and then the buffer's bytes from the cue, polls at the live edge and
 * raises the reader's caught-up flag. Take, under a mutex, pulls decoded samples without waiting,
 * drops the bytes before the requested moment and pads the rest with silence. The destructor sets
 * the feed's stop flag before stopping the pipeline, so a callback sleeping at the live edge
 * leaves its loop.
 */
#include "hosted/TimeShiftReader.h"

#include "hosted/GstHandles.h"
#include "hosted/TimeShiftBuffer.h"

#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <gst/audio/audio.h>
#include <thread>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcTimeShift)

namespace {

// Upper bound of one push into appsrc.
constexpr qint64 kReadBytes = 4096;
// How long a need-data call sleeps before asking the buffer again when nothing new has arrived.
constexpr auto kDataPoll = std::chrono::milliseconds(20);

} // namespace

// What the decoder's source thread shares with the reader.
struct TimeShiftReader::Feed
{
    std::shared_ptr<TimeShiftBuffer> buffer;
    std::atomic<bool> stop{false};
    // Points at the reader's m_caughtUp; the reader outlives the pipeline that calls OnNeedData.
    std::atomic<bool>* caughtUp = nullptr;
    qint64 next = 0;    // source thread only
    QByteArray prefix;  // source thread only; pushed first
    bool pushed = false; // source thread only

    // appsrc's thread: pushes the next bytes, waiting for them at the live edge.
    static void OnNeedData(GstElement* source, guint /*length*/, gpointer data)
    {
        Feed& feed = *static_cast<Feed*>(data);
        // The exchange empties the prefix, so it is sent only on the first call, before any bytes
        // from the buffer.
        QByteArray bytes = std::exchange(feed.prefix, QByteArray());
        // Loops until bytes are read or the reader is being destroyed; when stopped with nothing
        // read, nothing is pushed.
        while (bytes.isEmpty() && !feed.stop.load()) {
            bytes.resize(kReadBytes);
            const qint64 got = feed.buffer->Read(feed.next, bytes.data(), kReadBytes);
            if (got > 0) {
                bytes.resize(got);
                feed.next += got;
                break;
            }
            bytes.clear();
            if (got < 0) {
                // Overtaken by the ring: on from the oldest moment kept.
                const auto cue = feed.buffer->CueAt(0);
                // When no cue comes back, reading resumes at the oldest byte offset the buffer
                // still holds.
                feed.next = cue ? cue->offset : feed.buffer->OldestOffset();
                continue;
            }
            // Only a reader that has already pushed something reports catching up; an empty read
            // before the first push just waits.
            if (feed.pushed)
                feed.caughtUp->store(true);
            std::this_thread::sleep_for(kDataPoll);
        }
        if (bytes.isEmpty())
            return;
        feed.pushed = true;
        // The bytes are copied, and the push-buffer action signal takes its own reference, so this
        // reference is dropped right after.
        GstBuffer* buffer = gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size()));
        GstFlowReturn flow = GST_FLOW_OK;
        g_signal_emit_by_name(source, "push-buffer", buffer, &flow);
        gst_buffer_unref(buffer);
    }
};

std::unique_ptr<TimeShiftReader> TimeShiftReader::Create(std::shared_ptr<TimeShiftBuffer> buffer,
                                                         qint64 timeUs, GstCaps* caps)
{
    GstAudioInfo info;
    // The caps must describe audio with a positive rate; info.bpf is the byte size of one frame of
    // that format.
    if (!buffer || !caps || !gst_audio_info_from_caps(&info, caps) || info.rate <= 0)
        return nullptr;
    const auto cue = buffer->CueAt(timeUs);
    if (!cue)
        return nullptr;
    GError* rawError = nullptr;
    // With sync=false the appsink does not pace decoding by the clock, and max-buffers=4 with
    // drop=false holds the decoder a few buffers ahead of Take.
    GstElement* raw = gst_parse_launch(
        "appsrc name=source format=bytes stream-type=stream max-bytes=65536 ! decodebin ! "
        "audioconvert ! audioresample ! capsfilter name=format ! volume name=volume ! "
        "appsink name=out sync=false max-buffers=4 drop=false",
        &rawError);
    const GErrorPtr error(rawError);
    // gst_parse_launch can return a pipeline together with an error, and that counts as a failure
    // too.
    if (!raw || error) {
        qCWarning(lcTimeShift) << "cannot make the buffer's decoder:"
                               << (error ? error->message : "no pipeline");
        if (raw)
            gst_object_unref(raw);
        return nullptr;
    }
    std::unique_ptr<TimeShiftReader> reader(new TimeShiftReader());
    // Takes the floating reference; the references from gst_bin_get_by_name below are released in
    // the destructor, or by GstElementPtr for format and source.
    reader->m_pipeline = GST_ELEMENT(gst_object_ref_sink(raw));
    reader->m_sink = gst_bin_get_by_name(GST_BIN(raw), "out");
    reader->m_volume = gst_bin_get_by_name(GST_BIN(raw), "volume");
    const GstElementPtr format(gst_bin_get_by_name(GST_BIN(raw), "format"));
    const GstElementPtr source(gst_bin_get_by_name(GST_BIN(raw), "source"));
    g_object_set(format.get(), "caps", caps, nullptr);

    reader->m_startUs = cue->timeUs;
    reader->m_bytesPerSecond = qint64(info.rate) * info.bpf;
    // The decoder begins at the cue; the audio between it and the moment asked for is skipped.
    const qint64 skipUs = std::max<qint64>(0, timeUs - cue->timeUs);
    // Skip bytes are rounded down to whole frames: at 48000 Hz and 4 bytes per frame, 1.5 s gives
    // 1500000*192000/1000000 = 288000 bytes, already a multiple of 4.
    reader->m_skip = skipUs * reader->m_bytesPerSecond / 1000000 / info.bpf * info.bpf;
    // The start is the requested time when it lies after the cue, and otherwise the cue's time.
    reader->m_startUs = cue->timeUs + (timeUs > cue->timeUs ? skipUs : 0);

    auto feed = std::make_shared<Feed>();
    feed->buffer = std::move(buffer);
    feed->next = cue->offset;
    feed->prefix = feed->buffer->PrefixFor(cue->offset);
    feed->caughtUp = &reader->m_caughtUp;
    reader->m_feed = feed;
    // Only a raw pointer goes to the signal; the reader's m_feed keeps the Feed alive while the
    // pipeline can still call it.
    g_signal_connect(source.get(), "need-data", G_CALLBACK(&Feed::OnNeedData), feed.get());
    if (gst_element_set_state(reader->m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        qCWarning(lcTimeShift) << "the buffer's decoder does not start";
        // Dropping the reader here runs the destructor, which stops the feed and the pipeline.
        return nullptr;
    }
    qCInfo(lcTimeShift) << "playing from the buffer at" << reader->m_startUs / 1000 << "ms";
    return reader;
}

TimeShiftReader::~TimeShiftReader()
{
    if (m_feed)
        m_feed->stop.store(true);
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    if (m_sink)
        gst_object_unref(m_sink);
    if (m_volume)
        gst_object_unref(m_volume);
}

qint64 TimeShiftReader::Take(unsigned char* into, qint64 size)
{
    const std::lock_guard lock(m_takeMutex);
    // Fetches enough to cover the skip plus the request; a zero timeout means Take never waits for
    // the decoder and ends with what is ready.
    while (m_pending.size() < m_skip + size) {
        GstSample* sample = nullptr;
        g_signal_emit_by_name(m_sink, "try-pull-sample", GstClockTime(0), &sample);
        if (!sample)
            break;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            m_pending.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
    // The skip is used up before any audio is given, and can take several Take calls when little
    // is decoded yet.
    const qint64 skipped = std::min<qint64>(m_skip, m_pending.size());
    m_pending.remove(0, skipped);
    m_skip -= skipped;
    const qint64 given = std::min<qint64>(size, m_pending.size());
    std::memcpy(into, m_pending.constData(), size_t(given));
    // A short fill is padded with zero bytes; m_taken counts only real audio, so the position does
    // not move over that silence.
    std::memset(into + given, 0, size_t(size - given));
    m_pending.remove(0, given);
    m_taken += given;
    return given;
}

qint64 TimeShiftReader::PositionUs() const
{
    // For example, at 192000 bytes per second, 96000 bytes taken put the position 500000 µs after
    // the start.
    return m_startUs + (m_bytesPerSecond > 0 ? m_taken.load() * 1000000 / m_bytesPerSecond : 0);
}

void TimeShiftReader::SetVolume(double factor, bool mute)
{
    // The factor is clamped to 0..10 before it reaches the volume element.
    g_object_set(m_volume, "volume", std::clamp(factor, 0.0, 10.0), "mute", mute ? TRUE : FALSE,
                 nullptr);
}
