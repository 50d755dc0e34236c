#include "hosted/MediaPlayer.h"

#include "app/ControlEscape.h"
#include "hosted/DecoderRegistry.h"
#include "hosted/MediaPlayerBridge.h"

// The player's side of what its streams report: bus messages, the first audio, stalls and
// titles, all on the UI thread.

namespace {

// Whether a stream failed because no installed element takes its type or codec.
bool IsMissingDecoder(const GError* error)
{
    if (!error)
        return false;
    if (error->domain == GST_STREAM_ERROR)
        return error->code == GST_STREAM_ERROR_CODEC_NOT_FOUND ||
               error->code == GST_STREAM_ERROR_TYPE_NOT_FOUND;
    return error->domain == GST_CORE_ERROR && error->code == GST_CORE_ERROR_MISSING_PLUGIN;
}

} // namespace

void MediaPlayer::HandleMessage(_GstMessage* message, quint64 generation)
{
    if (generation != m_bridge->generation.load())
        return; // news from a stream that has since been replaced or stopped
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* rawError = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_error(message, &rawError, &rawDebug);
        const GErrorPtr error(rawError);
        const GCharPtr debug(rawDebug);
        const QString text = QString::fromUtf8(error ? error->message : "unknown error");
        // GStreamer's texts carry what the server said (an HTTP reason phrase, a redirect's
        // address): escaped, so that a server can neither forge log lines nor send a terminal
        // that shows the log an escape sequence.
        if (IsMissingDecoder(error.get()) && DecoderRegistry::AdmitHeldBackDecoders()) {
            qCInfo(lcPlayer).noquote()
                << "no decoder held ready for this stream:" << EscapeControls(text);
            RestartStream();
            break;
        }
        qCWarning(lcPlayer).noquote()
            << "playback error:" << EscapeControls(text) << "|"
            << EscapeControls(QString::fromUtf8(debug ? debug.get() : ""));
        // A failed stream is not retried; leave nothing half-open behind it.
        StopPipeline(false);
        Q_EMIT PlaybackError(text);
        break;
    }
    case GST_MESSAGE_WARNING: {
        GError* rawError = nullptr;
        gchar* rawDebug = nullptr;
        gst_message_parse_warning(message, &rawError, &rawDebug);
        const GErrorPtr error(rawError);
        const GCharPtr debug(rawDebug);
        qCWarning(lcPlayer).noquote()
            << "playback warning:" << EscapeControls(QString::fromUtf8(error ? error->message : ""));
        break;
    }
    case GST_MESSAGE_EOS:
        qCInfo(lcPlayer) << "end of stream";
        StopPipeline(false);
        Q_EMIT EndOfStream();
        break;
    case GST_MESSAGE_TAG: {
        GstTagList* rawTags = nullptr;
        gst_message_parse_tag(message, &rawTags);
        const GstTagListPtr tags(rawTags);
        gchar* rawText = nullptr;
        if (gst_tag_list_get_string(tags.get(), GST_TAG_ORGANIZATION, &rawText)) {
            const GCharPtr text(rawText);
            const QString organization = QString::fromUtf8(text.get());
            if (organization != m_organization) {
                m_organization = organization;
                // Quoted: QDebug escapes control characters, so a station cannot forge lines.
                qCInfo(lcPlayer) << "station:" << organization;
            }
        }
        if (gst_tag_list_get_string(tags.get(), GST_TAG_TITLE, &rawText)) {
            const GCharPtr text(rawText);
            const QString title = QString::fromUtf8(text.get());
            if (title != m_streamTitle) {
                m_streamTitle = title;
                OfferTitle(title);
            }
        }
        break;
    }
    case GST_MESSAGE_BUFFERING: {
        // Live radio must not pause to refill: that is an audible gap every few seconds.
        int percent = 0;
        gst_message_parse_buffering(message, &percent);
        qCDebug(lcPlayer) << "buffering" << percent << "% (not pausing)";
        break;
    }
    case GST_MESSAGE_CLOCK_LOST: {
        // The clock provider went away (for example the audio device); pick a new one.
        GstElement* playbin = m_pipeline->playbin.get();
        gst_element_set_state(playbin, GST_STATE_PAUSED);
        gst_element_set_state(playbin, GST_STATE_PLAYING);
        break;
    }
    default:
        break;
    }
}

void MediaPlayer::RestartStream()
{
    GstElement* playbin = m_pipeline->playbin.get();
    // Read before the stop: playbin forgets the stream it played once it goes down to NULL.
    gchar* rawUri = nullptr;
    g_object_get(playbin, "current-uri", &rawUri, nullptr);
    const GCharPtr uri(rawUri);
    qCInfo(lcPlayer).noquote() << "retrying with every installed decoder:"
                               << QString::fromUtf8(uri ? uri.get() : "");
    StopPipeline(false);
    // The first audio is still counted from the put_URL that asked for this stream, and the
    // restarted stream is watched for stalls like any other.
    if (!uri || !StartPipeline(uri.get()))
        Q_EMIT PlaybackError(QStringLiteral("cannot start the stream again"));
}

void MediaPlayer::HandleFirstAudio(std::chrono::steady_clock::time_point at, qint64 epochMs,
                                   quint64 generation)
{
    if (generation != m_bridge->generation.load())
        return;
    const qint64 elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(at - m_urlStartedAt).count();
    qCInfo(lcPlayer).noquote() << QStringLiteral(
                                      "first audio buffer: %1 ms after put_URL, epoch_ms=%2")
                                      .arg(elapsedMs)
                                      .arg(epochMs);
    Q_EMIT FirstAudio(elapsedMs);
}

void MediaPlayer::CheckStall()
{
    using namespace std::chrono;
    const steady_clock::time_point lastAudio{steady_clock::duration(m_bridge->lastAudioAt.load())};
    const auto quiet = duration_cast<milliseconds>(steady_clock::now() - lastAudio);
    if (quiet < kStallTimeout) {
        m_stallTimer.start(kStallTimeout - quiet);
        return;
    }
    qCWarning(lcPlayer).noquote()
        << QStringLiteral("no audio for %1 ms: the stream stalled").arg(quiet.count());
    StopPipeline(false);
    Q_EMIT Stalled();
}

