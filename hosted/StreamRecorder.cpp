/*
 * Records the stream that the player's playbin receives. On source-setup and element-setup it puts
 * pad probes on the source's src pad and on the src pads that icydemux and hlsdemux elements add;
 * those probes copy buffers and ICY titles as Items onto a shared Tap. A writer thread started in
 * the constructor runs Writer on the same Tap, while Start, Stop, OfferTitle and Flush only queue
 * Items. Each signal closure and probe holds its own shared_ptr to the Tap. The destructor
 * disconnects the handlers, clears the owner, queues Stop with quit set and joins the writer.
 */
#include "hosted/StreamRecorder.h"

#include "hosted/MediaPlayer.h"
#include "hosted/StreamRecorderParts.h"

#include <chrono>
#include <memory>

Q_LOGGING_CATEGORY(lcRecorder, "wavelark.recorder")

namespace {
// Flush waits at most this long for the writer.
constexpr int kFlushTimeoutMs = 10000;
} // namespace

using namespace streamrecorder;

namespace streamrecorder {

// What a probe knows: the tap it feeds and which feed it is.
struct FeedRef
{
    // Keeps the Tap alive for as long as the probe exists.
    std::shared_ptr<StreamRecorder::Tap> tap;
    // Each tapped pad gets its own number from the Tap's counter.
    quint64 feed;
    FeedKind kind;
};

// The probe's destroy callback frees its FeedRef when GStreamer removes the probe.
void ReleaseFeed(gpointer data)
{
    delete static_cast<FeedRef*>(data);
}

// Frees the Tap pointer given to a signal connection when that connection goes away.
void ReleaseTap(gpointer data, GClosure*)
{
    delete static_cast<std::shared_ptr<StreamRecorder::Tap>*>(data);
}

void PushBuffer(const FeedRef& ref, GstBuffer* buffer)
{
    GstMapInfo map;
    // A buffer that cannot be mapped is skipped.
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    Item item;
    item.kind = Item::Data;
    item.feed = ref.feed;
    item.feedKind = ref.kind;
    // The bytes are copied, so the buffer is unmapped before the item is queued.
    item.bytes = QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
    gst_buffer_unmap(buffer, &map);
    ref.tap->Push(std::move(item));
}

// Streaming thread: copies the bytes (and titles) for the writer, never waits.
GstPadProbeReturn OnFeedData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    const FeedRef& ref = *static_cast<FeedRef*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        // Only tag events on an ICY feed yield titles; all other events pass untouched.
        if (GST_EVENT_TYPE(event) != GST_EVENT_TAG || ref.kind != FeedKind::Icy)
            return GST_PAD_PROBE_OK;
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        gchar* title = nullptr;
        // gst_tag_list_get_string hands back a copy, which is freed after conversion.
        if (tags && gst_tag_list_get_string(tags, GST_TAG_TITLE, &title)) {
            Item item;
            item.kind = Item::Title;
            item.feed = ref.feed;
            item.feedKind = ref.kind;
            item.text = QString::fromUtf8(title);
            g_free(title);
            ref.tap->Push(std::move(item));
        }
        return GST_PAD_PROBE_OK;
    }
    if (ref.kind == FeedKind::Source) {
        // Shoutcast metadata is still inside these bytes: icydemux's output is taken instead.
        if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
            const bool icy =
                gst_caps_get_size(caps) > 0 &&
                gst_structure_has_name(gst_caps_get_structure(caps, 0), "application/x-icy");
            gst_caps_unref(caps);
            if (icy)
                return GST_PAD_PROBE_OK;
        }
    }
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        PushBuffer(ref, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i)
            PushBuffer(ref, gst_buffer_list_get(list, i));
    }
    // Probes only observe, so buffers and events always flow on.
    return GST_PAD_PROBE_OK;
}

void TapPad(GstPad* pad, const std::shared_ptr<StreamRecorder::Tap>& tap, FeedKind kind)
{
    // The pad number comes from fetch_add on the Tap's counter. The probe owns ref, and
    // ReleaseFeed frees it when the probe goes.
    auto* ref = new FeedRef{tap, tap->nextFeed.fetch_add(1), kind};
    gst_pad_add_probe(pad,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                      GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &OnFeedData, ref, &ReleaseFeed);
}

// Whichever thread makes the source (the one that starts the stream): a new stream begins.
void OnSourceSetup(GstElement*, GstElement* source, gpointer data)
{
    const auto& tap = *static_cast<std::shared_ptr<StreamRecorder::Tap>*>(data);
    Item item;
    item.kind = Item::NewStream;
    // NewStream is queued before the new source's pad is tapped, so the writer sees the boundary
    // before any of that stream's bytes.
    tap->Push(std::move(item));
    if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
        TapPad(pad, tap, FeedKind::Source);
        gst_object_unref(pad);
    }
}

void OnDemuxPad(GstElement* demux, GstPad* pad, gpointer data)
{
    // Only src pads carry the demuxed stream.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    const auto& tap = *static_cast<std::shared_ptr<StreamRecorder::Tap>*>(data);
    GstElementFactory* factory = gst_element_get_factory(demux);
    const bool icy = factory && g_str_equal(GST_OBJECT_NAME(factory), "icydemux");
    // A src pad from any factory other than icydemux is treated as HLS.
    TapPad(pad, tap, icy ? FeedKind::Icy : FeedKind::Hls);
}

void OnElementSetup(GstElement*, GstElement* element, gpointer data)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const gchar* name = GST_OBJECT_NAME(factory);
    if (!g_str_equal(name, "icydemux") && !g_str_equal(name, "hlsdemux") &&
        !g_str_equal(name, "hlsdemux2"))
        return;
    const auto& tap = *static_cast<std::shared_ptr<StreamRecorder::Tap>*>(data);
    // Each connection gets its own shared_ptr copy, released by ReleaseTap.
    g_signal_connect_data(element, "pad-added", G_CALLBACK(&OnDemuxPad),
                          new std::shared_ptr<StreamRecorder::Tap>(tap), &ReleaseTap,
                          GConnectFlags(0));
}

} // namespace streamrecorder

StreamRecorder::StreamRecorder(MediaPlayer& player, QObject* parent)
    : QObject(parent), m_tap(std::make_shared<Tap>())
{
    {
        // owner is set under its mutex before the writer thread starts.
        const std::lock_guard lock(m_tap->ownerMutex);
        m_tap->owner = this;
    }
    // The thread's lambda holds its own reference to the Tap.
    m_tap->thread = std::thread([tap = m_tap] { Writer(*tap).Run(); });
    GstElement* playbin = player.Playbin();
    // The extra reference keeps playbin valid for the disconnects in the destructor.
    m_tap->playbin = GST_ELEMENT(gst_object_ref(playbin));
    m_tap->sourceHandler =
        g_signal_connect_data(playbin, "source-setup", G_CALLBACK(&OnSourceSetup),
                              new std::shared_ptr<Tap>(m_tap), &ReleaseTap, GConnectFlags(0));
    m_tap->elementHandler =
        g_signal_connect_data(playbin, "element-setup", G_CALLBACK(&OnElementSetup),
                              new std::shared_ptr<Tap>(m_tap), &ReleaseTap, GConnectFlags(0));
}

StreamRecorder::~StreamRecorder()
{
    // Disconnecting first stops new sources and demuxers from being tapped.
    g_signal_handler_disconnect(m_tap->playbin, m_tap->sourceHandler);
    g_signal_handler_disconnect(m_tap->playbin, m_tap->elementHandler);
    gst_object_unref(m_tap->playbin);
    {
        const std::lock_guard lock(m_tap->ownerMutex);
        m_tap->owner = nullptr;
    }
    {
        // Stop and quit are queued under the queue mutex, then the writer is woken and joined.
        const std::lock_guard lock(m_tap->mutex);
        Item stop;
        stop.kind = Item::Stop;
        m_tap->items.push_back(std::move(stop));
        m_tap->quit = true;
    }
    m_tap->wake.notify_one();
    // The writer closes and tags the last file; probes still on the stream's pads drop.
    m_tap->thread.join();
}

void StreamRecorder::Start(const QString& folder, const QString& channel, const QString& title)
{
    Item item;
    item.kind = Item::Start;
    item.folder = folder;
    item.channel = channel;
    item.text = title;
    m_tap->Push(std::move(item));
    // RecordingChanged is emitted only when the state changes; a Start while recording still
    // queues a new Start.
    if (!m_recording) {
        m_recording = true;
        Q_EMIT RecordingChanged(true);
    }
}

void StreamRecorder::Stop()
{
    Item item;
    item.kind = Item::Stop;
    m_tap->Push(std::move(item));
    if (m_recording) {
        m_recording = false;
        Q_EMIT RecordingChanged(false);
    }
}

void StreamRecorder::OfferTitle(const QString& title)
{
    Item item;
    item.kind = Item::Title;
    item.text = title;
    m_tap->Push(std::move(item));
}

void StreamRecorder::Flush()
{
    quint64 asked = 0;
    {
        // Pushed under the same lock as the counter, so each call's number matches its queued
        // item.
        const std::lock_guard lock(m_tap->mutex);
        asked = ++m_tap->flushAsked;
        Item item;
        item.kind = Item::Flush;
        m_tap->items.push_back(std::move(item));
    }
    m_tap->wake.notify_one();
    std::unique_lock lock(m_tap->mutex);
    // Blocks the caller until the writer reports at least this flush done, or until 10 s pass, and
    // the timeout is not reported. A flush done for an earlier call does not satisfy a later one.
    m_tap->flushed.wait_for(lock, std::chrono::milliseconds(kFlushTimeoutMs),
                            [this, asked] { return m_tap->flushDone >= asked; });
}

// Failed is emitted every time, while RecordingChanged is emitted only if recording was on.
void StreamRecorder::OnFailed(const QString& reason)
{
    // The writer may still be writing what came before a Stop: its failure is told all the
    // same, since the last file lacks what was asked for.
    if (m_recording) {
        m_recording = false;
        Q_EMIT RecordingChanged(false);
    }
    Q_EMIT Failed(reason);
}
