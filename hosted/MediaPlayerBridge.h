#pragma once

// The player's internals shared by its source files: the GStreamer objects it owns and the
// state its GStreamer threads share with it. Not for use outside the player.

#include "hosted/GstHandles.h"
#include "hosted/LoudnessLeveller.h"
#include "hosted/MediaPlayer.h"
#include "hosted/TimeShiftBuffer.h"
#include "hosted/TimeShiftReader.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace mediaplayer {

inline bool StartsWithScheme(const char* uri, const char* scheme)
{
    return g_ascii_strncasecmp(uri, scheme, strlen(scheme)) == 0;
}

} // namespace mediaplayer

using mediaplayer::StartsWithScheme;

// Owns the GStreamer objects; the playbin owns the sink once it is set on it.
struct MediaPlayer::Pipeline
{
    GstElementPtr playbin;
    GstBusPtr bus;
    GstPadPtr sinkPad;
    bool captureSink = false;
};

// What GStreamer's threads share with the player. The C callbacks hold their own reference,
// so it outlives the player until GStreamer lets go of the callbacks.
struct MediaPlayer::Bridge
{
    std::mutex ownerMutex;
    MediaPlayer* owner = nullptr; // guarded by ownerMutex; null once the player goes away

    // Counts stream starts and stops, so news from an earlier stream is recognised and dropped.
    std::atomic<quint64> generation{0};
    std::atomic<bool> firstAudioArmed{false};
    std::atomic<bool> audioReachedSink{false};
    // steady_clock nanoseconds of the last audio buffer at the sink, or of put_URL before it.
    std::atomic<std::int64_t> lastAudioAt{0};

    // Time-shift: the buffer the stream's bytes go into, the reader whose audio replaces the
    // live audio at the sink, and whether the sink hears silence (paused).
    std::mutex shiftMutex;
    std::shared_ptr<TimeShiftBuffer> shiftBuffer; // guarded by shiftMutex
    std::shared_ptr<TimeShiftReader> shiftReader; // guarded by shiftMutex
    bool shiftSilent = false;                     // guarded by shiftMutex
    // Bytes of audio that reached the sink since the stream started.
    std::atomic<qint64> liveBytes{0};
    // Which tapped pad fed the buffer last: a new one begins a segment.
    std::atomic<quint64> nextFeed{1};
    std::atomic<quint64> lastFeed{0};

    std::shared_ptr<TimeShiftBuffer> ShiftBuffer()
    {
        const std::lock_guard lock(shiftMutex);
        return shiftBuffer;
    }
    std::shared_ptr<TimeShiftReader> Reader()
    {
        const std::lock_guard lock(shiftMutex);
        return shiftReader;
    }
    // Puts `reader` (or none) in place and says whether the sink hears silence; the reader
    // that was in place is given back, to be let go of outside the lock.
    std::shared_ptr<TimeShiftReader> SwapReader(std::shared_ptr<TimeShiftReader> reader,
                                                bool silent)
    {
        const std::lock_guard lock(shiftMutex);
        shiftSilent = silent;
        std::swap(shiftReader, reader);
        return reader;
    }

    std::mutex eosMutex;
    std::condition_variable eosArrived;
    bool eosSeen = false; // guarded by eosMutex

    std::mutex userAgentMutex;
    std::string userAgent; // guarded by userAgentMutex; empty for GStreamer's own
    // Set once before any stream starts, read on streaming threads.
    std::string streamCaFile;
    std::mutex levellerMutex;
    // The levelling filter set on playbin, or null while levelling is off; guarded.
    std::shared_ptr<LoudnessLeveller> leveller;

    std::shared_ptr<LoudnessLeveller> Leveller()
    {
        const std::lock_guard lock(levellerMutex);
        return leveller;
    }

    // Streaming thread: the levelling filter moves its gain itself; only the news of it is
    // handed to the UI thread.
    void CheckLevel(GstMessage* message)
    {
        const std::shared_ptr<LoudnessLeveller> filter = Leveller();
        if (!filter)
            return;
        const std::optional<double> gain = filter->HandleMessage(message);
        if (!gain)
            return;
        PostToOwner([gainDb = *gain](MediaPlayer& target, quint64 posted) {
            target.HandleLoudnessGain(gainDb, posted);
        });
    }

    // The generation whose source was redirected from https to http: none of its audio plays.
    std::atomic<quint64> refusedGeneration{std::numeric_limits<quint64>::max()};
    // Whether the stream that plays now was asked for over https.
    std::atomic<bool> secureStream{false};

    // Any thread: the stream's audio is refused, and its error posted as the source's own.
    void Refuse(GstObject* source, const char* why, const char* address)
    {
        refusedGeneration.store(generation.load());
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_OPEN_READ, why);
        GstMessage* refused = gst_message_new_error(source, error, address);
        g_error_free(error);
        PostMessage(refused);
        gst_message_unref(refused);
    }

    // Streaming thread: an HTTP source reports the answer's headers before any of its data
    // flows. A redirect from https down to http is turned into the stream's error right here,
    // and the sink lets none of its audio through meanwhile.
    void CheckRedirect(GstMessage* message)
    {
        const GstStructure* headers = gst_message_get_structure(message);
        if (!headers || !gst_structure_has_name(headers, "http-headers"))
            return;
        const gchar* uri = gst_structure_get_string(headers, "uri");
        const gchar* redirection = gst_structure_get_string(headers, "redirection-uri");
        if (!uri || !redirection || !MediaPlayer::IsDowngradingRedirect(uri, redirection))
            return;
        Refuse(GST_MESSAGE_SRC(message), "refused a redirect from https to http", redirection);
    }

    // Whichever thread makes the source: it asks for streams as the program's own fetches do.
    static void OnSourceSetup(GstElement* /*playbin*/, GstElement* source, gpointer data)
    {
        const auto& shared = *static_cast<std::shared_ptr<Bridge>*>(data);
        shared->SetUpSource(source);
        if (const GstPadPtr pad{gst_element_get_static_pad(source, "src")})
            TapPad(shared, pad.get(), true);
    }

    // The bytes of the stream as received, for the time-shift buffer: the source's, or for a
    // Shoutcast stream icydemux's (without the metadata), as the recorder takes them.
    struct FeedTap
    {
        std::shared_ptr<Bridge> bridge;
        quint64 feed = 0;
        bool source = false;
    };

    static void TapPad(const std::shared_ptr<Bridge>& bridge, GstPad* pad, bool source)
    {
        auto* tap = new FeedTap{bridge, bridge->nextFeed++, source};
        gst_pad_add_probe(
            pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
            &Bridge::OnFeedData, tap,
            [](gpointer tapData) { delete static_cast<FeedTap*>(tapData); });
    }

    static void OnIcyPad(GstElement*, GstPad* pad, gpointer data)
    {
        if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
            TapPad(*static_cast<std::shared_ptr<Bridge>*>(data), pad, false);
    }

    static gboolean AppendBuffer(GstBuffer** buffer, guint, gpointer data)
    {
        auto* target = static_cast<TimeShiftBuffer*>(data);
        GstMapInfo map;
        if (gst_buffer_map(*buffer, &map, GST_MAP_READ)) {
            target->Append(
                QByteArrayView(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
            gst_buffer_unmap(*buffer, &map);
        }
        return TRUE;
    }

    // Streaming thread: copies the bytes into the buffer, never changes them.
    static GstPadProbeReturn OnFeedData(GstPad* pad, GstPadProbeInfo* info, gpointer data)
    {
        const FeedTap& tap = *static_cast<FeedTap*>(data);
        const std::shared_ptr<TimeShiftBuffer> target = tap.bridge->ShiftBuffer();
        if (!target)
            return GST_PAD_PROBE_OK;
        if (tap.source) {
            // Shoutcast metadata is still inside these bytes: icydemux's output is taken.
            if (const GstCapsPtr caps{gst_pad_get_current_caps(pad)}) {
                if (gst_caps_get_size(caps.get()) > 0 &&
                    gst_structure_has_name(gst_caps_get_structure(caps.get(), 0),
                                           "application/x-icy"))
                    return GST_PAD_PROBE_OK;
            }
        }
        if (tap.bridge->lastFeed.exchange(tap.feed) != tap.feed)
            target->BeginSegment();
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            AppendBuffer(&buffer, 0, target.get());
        } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            gst_buffer_list_foreach(GST_PAD_PROBE_INFO_BUFFER_LIST(info), &Bridge::AppendBuffer,
                                    target.get());
        }
        return GST_PAD_PROBE_OK;
    }

    // Whichever thread adds the element; for an HLS stream the demuxer's, as it makes a source
    // for the next segments. Those sources are set up as the stream's own, and an https stream
    // takes no part of itself over plain http, just as it follows no redirect there: the source
    // is kept from ever connecting and the stream ends in an error.
    static void OnElementAdded(GstBin* /*playbin*/, GstBin* /*parent*/, GstElement* element,
                               gpointer data)
    {
        GstElementFactory* factory = gst_element_get_factory(element);
        if (factory && g_str_equal(GST_OBJECT_NAME(factory), "icydemux")) {
            g_signal_connect_data(
                element, "pad-added", G_CALLBACK(&Bridge::OnIcyPad),
                new std::shared_ptr<Bridge>(*static_cast<std::shared_ptr<Bridge>*>(data)),
                &Bridge::ReleaseClosureReference, GConnectFlags(0));
            return;
        }
        if (!GST_IS_URI_HANDLER(element) ||
            gst_uri_handler_get_uri_type(GST_URI_HANDLER(element)) != GST_URI_SRC)
            return;
        Bridge& bridge = **static_cast<std::shared_ptr<Bridge>*>(data);
        bridge.SetUpSource(element);
        if (!bridge.secureStream.load())
            return;
        const GCharPtr uri(gst_uri_handler_get_uri(GST_URI_HANDLER(element)));
        if (!uri || StartsWithScheme(uri.get(), "https:"))
            return;
        gst_element_set_locked_state(element, TRUE);
        bridge.Refuse(GST_OBJECT(element), "refused a plain http part of an https stream",
                      uri.get());
    }

    void SetUpSource(GstElement* source)
    {
        std::string agent;
        {
            const std::lock_guard lock(userAgentMutex);
            agent = userAgent;
        }
        if (!agent.empty() &&
            g_object_class_find_property(G_OBJECT_GET_CLASS(source), "user-agent"))
            g_object_set(source, "user-agent", agent.c_str(), nullptr);
        // Stations behind a private certificate authority: its certificate file, trusted
        // besides the system's.
        if (!streamCaFile.empty() &&
            g_object_class_find_property(G_OBJECT_GET_CLASS(source), "ssl-ca-file"))
            g_object_set(source, "ssl-ca-file", streamCaFile.c_str(), nullptr);
    }
    static void ReleaseClosureReference(gpointer data, GClosure* /*closure*/)
    {
        delete static_cast<std::shared_ptr<Bridge>*>(data);
    }

    void Detach()
    {
        const std::lock_guard lock(ownerMutex);
        owner = nullptr;
    }

    // Queues `handle(player, generation)` on the window thread, while a player still owns the
    // bridge; the generation tells the player whether what was posted is still its own.
    template <typename Handle> void PostToOwner(Handle handle)
    {
        const std::lock_guard lock(ownerMutex);
        if (!owner)
            return;
        const quint64 posted = generation.load();
        MediaPlayer* target = owner;
        QMetaObject::invokeMethod(
            target, [target, posted, handle = std::move(handle)] { handle(*target, posted); },
            Qt::QueuedConnection);
    }

    void PostMessage(GstMessage* message)
    {
        // The queued call dies with the player if it never runs, releasing the message.
        std::shared_ptr<GstMessage> held(gst_message_ref(message), GstMessageUnref());
        PostToOwner([held](MediaPlayer& target, quint64 posted) {
            target.HandleMessage(held.get(), posted);
        });
    }

    void PostFirstAudio()
    {
        const auto at = std::chrono::steady_clock::now();
        const qint64 epochMs = QDateTime::currentMSecsSinceEpoch();
        PostToOwner([at, epochMs](MediaPlayer& target, quint64 posted) {
            target.HandleFirstAudio(at, epochMs, posted);
        });
    }

    static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
    {
        // Streaming thread: hand the message to the UI thread, touch nothing here.
        Bridge& bridge = **static_cast<std::shared_ptr<Bridge>*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS: {
            {
                const std::lock_guard lock(bridge.eosMutex);
                bridge.eosSeen = true;
            }
            bridge.eosArrived.notify_all();
            bridge.PostMessage(message);
            break;
        }
        case GST_MESSAGE_ELEMENT:
            bridge.CheckRedirect(message);
            bridge.CheckLevel(message);
            break;
        case GST_MESSAGE_ERROR:
        case GST_MESSAGE_WARNING:
        case GST_MESSAGE_TAG:
        case GST_MESSAGE_BUFFERING:
        case GST_MESSAGE_CLOCK_LOST:
            bridge.PostMessage(message);
            break;
        default:
            break;
        }
        // Nobody pops the bus: every message is handled here or not at all.
        return GST_BUS_DROP;
    }

    static GstPadProbeReturn OnSinkData(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        // Streaming thread: hand the news to the UI thread, touch nothing here.
        Bridge& bridge = **static_cast<std::shared_ptr<Bridge>*>(data);
        if (bridge.refusedGeneration.load() == bridge.generation.load())
            return GST_PAD_PROBE_DROP;
        bridge.lastAudioAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
        bridge.audioReachedSink.store(true);
        if (bridge.firstAudioArmed.exchange(false))
            bridge.PostFirstAudio();
        return bridge.ReplaceAudio(info);
    }

    struct Replacement
    {
        TimeShiftReader* reader = nullptr; // null: silence
        qint64 bytes = 0;
    };

    static gboolean ReplaceBuffer(GstBuffer** buffer, guint, gpointer data)
    {
        auto& replacement = *static_cast<Replacement*>(data);
        *buffer = gst_buffer_make_writable(*buffer);
        GstMapInfo map;
        if (!gst_buffer_map(*buffer, &map, GST_MAP_WRITE))
            return TRUE;
        replacement.bytes += qint64(map.size);
        if (replacement.reader)
            replacement.reader->Take(map.data, qint64(map.size));
        else
            std::memset(map.data, 0, map.size);
        gst_buffer_unmap(*buffer, &map);
        return TRUE;
    }

    // Streaming thread: the live audio is counted, and while paused or behind live replaced
    // (by silence, or by the reader's audio of the same length and format), so that the sink
    // keeps its pace and the stream keeps flowing.
    GstPadProbeReturn ReplaceAudio(GstPadProbeInfo* info)
    {
        std::shared_ptr<TimeShiftReader> reader;
        bool silent = false;
        {
            const std::lock_guard lock(shiftMutex);
            reader = shiftReader;
            silent = shiftSilent;
        }
        Replacement replacement{silent ? nullptr : reader.get(), 0};
        if (!silent && !reader) {
            if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
                liveBytes += qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
            else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
                liveBytes +=
                    qint64(gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info)));
            return GST_PAD_PROBE_OK;
        }
        if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            ReplaceBuffer(&buffer, 0, &replacement);
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        } else if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
            GstBufferList* list =
                gst_buffer_list_make_writable(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
            gst_buffer_list_foreach(list, &Bridge::ReplaceBuffer, &replacement);
            GST_PAD_PROBE_INFO_DATA(info) = list;
        }
        liveBytes += replacement.bytes;
        return GST_PAD_PROBE_OK;
    }

    static void ReleaseReference(gpointer data)
    {
        delete static_cast<std::shared_ptr<Bridge>*>(data);
    }
};
