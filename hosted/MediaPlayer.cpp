#include "hosted/MediaPlayer.h"

#include "app/ControlEscape.h"
#include "hosted/DecoderRegistry.h"
#include "hosted/GStreamerStart.h"
#include "hosted/MediaPlayerBridge.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <gst/audio/streamvolume.h>
#include <limits>
#include <mutex>
#include <string>

Q_LOGGING_CATEGORY(lcPlayer, "wavelark.player")

namespace {

constexpr auto kCaptureFinishTimeout = std::chrono::milliseconds(1000);
constexpr int kMaxVolume = 100;

// What a station list, a playlist and an HLS stream use: HTTP and Shoutcast's forms of it.
// Other protocols GStreamer knows (mms, rtsp, rtmp) bring their own, rarely used code into the
// process for no channel anyone lists.
const char* const kStreamSchemes[] = {"http", "https", "icy", "icyx"};


bool IsStreamScheme(const QString& scheme)
{
    return std::any_of(std::begin(kStreamSchemes), std::end(kStreamSchemes),
                       [&](const char* known) { return scheme == QLatin1String(known); });
}

// The sink the options describe, or nullptr when they name none or an unusable one.
GstElementPtr SinkFromDescription(const QByteArray& sinkDescription)
{
    const QByteArray description = sinkDescription.trimmed();
    if (description.isEmpty())
        return {};
    GError* rawError = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
    const GErrorPtr error(rawError);
    GstElementPtr sink(bin ? GST_ELEMENT(gst_object_ref_sink(bin)) : nullptr);
    if (error || !sink) {
        qCWarning(lcPlayer) << "the audio sink" << description
                            << "is not usable:" << (error ? error->message : "no element")
                            << "- using autoaudiosink";
        return {};
    }
    const GstPadPtr pad(gst_element_get_static_pad(sink.get(), "sink"));
    if (!pad) {
        qCWarning(lcPlayer) << "the audio sink" << description
                            << "has no sink pad - using autoaudiosink";
        return {};
    }
    return sink;
}

} // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::Create(const PlayerOptions& options)
{
    if (!StartGStreamer())
        return nullptr;

    auto pipeline = std::make_unique<Pipeline>();
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        qCWarning(lcPlayer) << "GStreamer has no playbin element";
        return nullptr;
    }
    pipeline->playbin.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));

    GstElementPtr sink = SinkFromDescription(options.audioSink);
    pipeline->captureSink = sink != nullptr;
    if (!sink) {
        GstElement* automatic = gst_element_factory_make("autoaudiosink", nullptr);
        if (!automatic) {
            qCWarning(lcPlayer) << "GStreamer has no autoaudiosink element";
            return nullptr;
        }
        sink.reset(GST_ELEMENT(gst_object_ref_sink(automatic)));
    }
    pipeline->sinkPad.reset(gst_element_get_static_pad(sink.get(), "sink"));
    if (!pipeline->sinkPad) {
        qCWarning(lcPlayer) << "the audio sink has no sink pad";
        return nullptr;
    }
    g_object_set(pipeline->playbin.get(), "audio-sink", sink.get(), nullptr);
    // Radio is audio: no video window for a stream that happens to carry pictures, no subtitles.
    gst_util_set_object_arg(G_OBJECT(pipeline->playbin.get()), "flags", "audio+soft-volume");

    pipeline->bus.reset(gst_element_get_bus(pipeline->playbin.get()));
    auto bridge = std::make_shared<Bridge>();
    bridge->streamCaFile = options.streamCaFile.toStdString();
    gst_bus_set_sync_handler(pipeline->bus.get(), &Bridge::OnBusMessage,
                             new std::shared_ptr<Bridge>(bridge), &Bridge::ReleaseReference);
    g_signal_connect_data(pipeline->playbin.get(), "source-setup",
                          G_CALLBACK(&Bridge::OnSourceSetup), new std::shared_ptr<Bridge>(bridge),
                          &Bridge::ReleaseClosureReference, GConnectFlags(0));
    g_signal_connect_data(pipeline->playbin.get(), "deep-element-added",
                          G_CALLBACK(&Bridge::OnElementAdded), new std::shared_ptr<Bridge>(bridge),
                          &Bridge::ReleaseClosureReference, GConnectFlags(0));
    gst_pad_add_probe(pipeline->sinkPad.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &Bridge::OnSinkData, new std::shared_ptr<Bridge>(bridge),
                      &Bridge::ReleaseReference);

    return std::unique_ptr<MediaPlayer>(new MediaPlayer(std::move(pipeline), std::move(bridge)));
}

MediaPlayer::MediaPlayer(std::unique_ptr<Pipeline> pipeline, std::shared_ptr<Bridge> bridge)
    : m_pipeline(std::move(pipeline)), m_bridge(std::move(bridge))
{
    m_stallTimer.setSingleShot(true);
    connect(&m_stallTimer, &QTimer::timeout, this, &MediaPlayer::CheckStall);
    m_titleTimer.setSingleShot(true);
    connect(&m_titleTimer, &QTimer::timeout, this, [this] { AnnounceTitle(m_waitingTitle); });
    connect(&m_readerTimer, &QTimer::timeout, this, &MediaPlayer::CheckReader);
    const std::lock_guard lock(m_bridge->ownerMutex);
    m_bridge->owner = this;
}

MediaPlayer::~MediaPlayer()
{
    StopPipeline(true);
    // Nobody hears of the end of the time-shift while the player itself goes away.
    blockSignals(true);
    EndTimeShift();
    // From here on GStreamer's threads post nothing to this object; what is already queued is
    // discarded with it.
    m_bridge->Detach();
    gst_bus_set_sync_handler(m_pipeline->bus.get(), nullptr, nullptr, nullptr);
}

std::optional<QString> MediaPlayer::CleanStreamAddress(const QString& address)
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !IsStreamScheme(text.left(colon).toLower()))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return QString::fromLatin1(url.toEncoded());
}

bool MediaPlayer::HasStreamScheme(const QString& address)
{
    const QString text = address.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon > 0 && colon <= 4 && IsStreamScheme(text.left(colon).toLower());
}

bool MediaPlayer::IsDowngradingRedirect(const char* from, const char* to)
{
    return StartsWithScheme(from, "https:") && !StartsWithScheme(to, "https:");
}

bool MediaPlayer::put_URL(const QString& address)
{
    const std::optional<QString> streamAddress = CleanStreamAddress(address);
    if (!streamAddress) {
        // Quoted: QDebug escapes control characters, so the address cannot forge log lines.
        qCWarning(lcPlayer) << "refused stream address" << address;
        return false;
    }
    // Checked before anything stops: an address no installed element can open must not end
    // the stream that plays now.
    const QByteArray scheme = QUrl(*streamAddress).scheme().toLatin1();
    if (!gst_uri_protocol_is_supported(GST_URI_SRC, scheme.constData())) {
        qCWarning(lcPlayer).noquote() << "no GStreamer source can open" << *streamAddress;
        return false;
    }
    qCInfo(lcPlayer).noquote() << "playing" << *streamAddress;

    StopPipeline(false);
    PrepareTimeShift(*streamAddress);
    m_streamTitle.clear();
    m_organization.clear();
    m_urlStartedAt = std::chrono::steady_clock::now();
    PrepareLevelling();
    if (!StartPipeline(streamAddress->toUtf8().constData())) {
        qCWarning(lcPlayer).noquote() << "cannot start" << *streamAddress;
        return false;
    }
    return true;
}

bool MediaPlayer::StartPipeline(const char* uri)
{
    GstElement* playbin = m_pipeline->playbin.get();
    g_object_set(playbin, "uri", uri, nullptr);
    m_bridge->secureStream.store(StartsWithScheme(uri, "https:"));
    // A new stream has had no chance to send audio yet: the stall clock starts now.
    m_bridge->lastAudioAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
    m_bridge->firstAudioArmed.store(true);
    m_bridge->liveBytes.store(0);
    // Asynchronous: the connection and the first data come later, the call never waits for them.
    if (gst_element_set_state(playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        StopPipeline(false);
        return false;
    }
    m_stallTimer.start(kStallTimeout);
    return true;
}

void MediaPlayer::OfferTitle(const QString& title)
{
    const auto now = std::chrono::steady_clock::now();
    const auto since = now - m_titleAnnouncedAt;
    if (!m_titleTimer.isActive() && since >= kTitleInterval) {
        AnnounceTitle(title);
        return;
    }
    m_waitingTitle = title;
    if (!m_titleTimer.isActive())
        m_titleTimer.start(std::chrono::ceil<std::chrono::milliseconds>(kTitleInterval - since));
}

void MediaPlayer::AnnounceTitle(const QString& title)
{
    m_titleAnnouncedAt = std::chrono::steady_clock::now();
    // Escaped: a station can neither forge log lines nor reach a terminal that shows the log.
    qCInfo(lcPlayer).noquote() << "stream title:"
                               << QLatin1Char('"') + EscapeControls(title) + QLatin1Char('"');
    Q_EMIT StreamTitleChanged(title);
}

void MediaPlayer::SetUserAgent(const QByteArray& userAgent)
{
    const std::lock_guard lock(m_bridge->userAgentMutex);
    m_bridge->userAgent = userAgent.toStdString();
}

bool MediaPlayer::close()
{
    qCInfo(lcPlayer) << "stopping playback";
    StopPipeline(true);
    EndTimeShift();
    return true;
}

bool MediaPlayer::put_mute(bool mute)
{
    g_object_set(m_pipeline->playbin.get(), "mute", mute ? TRUE : FALSE, nullptr);
    UpdateReaderVolume();
    return true;
}

bool MediaPlayer::put_volume(int level)
{
    const int clamped = std::clamp(level, 0, kMaxVolume);
    gst_stream_volume_set_volume(GST_STREAM_VOLUME(m_pipeline->playbin.get()),
                                 GST_STREAM_VOLUME_FORMAT_CUBIC, clamped / double(kMaxVolume));
    UpdateReaderVolume();
    return true;
}

_GstElement* MediaPlayer::Playbin() const
{
    return m_pipeline->playbin.get();
}

int MediaPlayer::Volume() const
{
    const double cubic = gst_stream_volume_get_volume(GST_STREAM_VOLUME(m_pipeline->playbin.get()),
                                                      GST_STREAM_VOLUME_FORMAT_CUBIC);
    return int(std::lround(cubic * kMaxVolume));
}

bool MediaPlayer::Muted() const
{
    gboolean mute = FALSE;
    g_object_get(m_pipeline->playbin.get(), "mute", &mute, nullptr);
    return mute != FALSE;
}

void MediaPlayer::StopPipeline(bool finishCapture)
{
    if (finishCapture)
        FinishCapture();
    gst_element_set_state(m_pipeline->playbin.get(), GST_STATE_NULL);
    m_stallTimer.stop();
    // A title still waiting belongs to the stream that just stopped.
    m_titleTimer.stop();
    // Anything the old stream still has in flight now belongs to a finished generation.
    m_bridge->firstAudioArmed.store(false);
    m_bridge->audioReachedSink.store(false);
    ++m_bridge->generation;
}

void MediaPlayer::FinishCapture()
{
    // A real audio device needs no ending and should fall silent at once; a capture file needs
    // its header completed, which the encoder does on EOS. EOS sent to playbin would enter at
    // the source and may never reach the sink, so it goes into the sink's own pad.
    if (!m_pipeline->captureSink || !m_bridge->audioReachedSink.load())
        return;
    GstState current = GST_STATE_NULL;
    gst_element_get_state(m_pipeline->playbin.get(), &current, nullptr, 0);
    if (current != GST_STATE_PLAYING && current != GST_STATE_PAUSED)
        return;
    {
        const std::lock_guard lock(m_bridge->eosMutex);
        m_bridge->eosSeen = false;
    }
    if (!gst_pad_send_event(m_pipeline->sinkPad.get(), gst_event_new_eos()))
        return; // the sink has already ended
    std::unique_lock lock(m_bridge->eosMutex);
    if (!m_bridge->eosArrived.wait_for(lock, kCaptureFinishTimeout,
                                       [this] { return m_bridge->eosSeen; }))
        qCWarning(lcPlayer) << "the capture sink did not finish in time";
}

void MediaPlayer::PrepareLevelling()
{
    const std::shared_ptr<LoudnessLeveller> filter = m_bridge->Leveller();
    if (m_nextLoudnessGain)
        m_loudnessGainDb = *m_nextLoudnessGain;
    m_nextLoudnessGain.reset();
    if (!filter)
        return;
    filter->ResetAverage();
    filter->SetGainDb(m_loudnessGainDb);
}

bool MediaPlayer::SetEvenLoudness(bool on)
{
    if (on == EvenLoudness())
        return true;
    std::shared_ptr<LoudnessLeveller> filter;
    if (on) {
        filter = LoudnessLeveller::Create(m_loudnessGainDb);
        if (!filter)
            return false;
    }
    qCInfo(lcPlayer) << "even loudness" << (on ? "on" : "off");
    // playbin builds its audio path when a stream starts: one that plays now starts again.
    // A stream is on from StartPipeline to StopPipeline, which is while its stall watch runs.
    GstElement* playbin = m_pipeline->playbin.get();
    GCharPtr uri;
    if (m_stallTimer.isActive()) {
        gchar* rawUri = nullptr;
        g_object_get(playbin, "current-uri", &rawUri, nullptr);
        if (!rawUri)
            g_object_get(playbin, "uri", &rawUri, nullptr);
        uri.reset(rawUri);
    }
    StopPipeline(false);
    // Swapped once no streaming thread runs, so none still measures with the old filter.
    {
        const std::lock_guard lock(m_bridge->levellerMutex);
        m_bridge->leveller = filter;
    }
    g_object_set(playbin, "audio-filter", filter ? filter->Filter() : nullptr, nullptr);
    // The new filter starts at the gain the stream had reached.
    if (uri) {
        if (!StartPipeline(uri.get()))
            Q_EMIT PlaybackError(QStringLiteral("cannot start the stream again"));
    }
    return true;
}

bool MediaPlayer::EvenLoudness() const
{
    return m_bridge->Leveller() != nullptr;
}

void MediaPlayer::SetNextLoudnessGain(double gainDb)
{
    m_nextLoudnessGain = gainDb;
}

double MediaPlayer::LoudnessGain() const
{
    const std::shared_ptr<LoudnessLeveller> filter = m_bridge->Leveller();
    return filter ? filter->GainDb() : 0.0;
}

void MediaPlayer::HandleLoudnessGain(double gainDb, quint64 generation)
{
    if (generation != m_bridge->generation.load())
        return;
    m_loudnessGainDb = gainDb;
    UpdateReaderVolume();
    Q_EMIT LoudnessGainChanged(gainDb);
}
