/*
 * Builds the test audio files with GStreamer and serves them over HTTP from a temporary folder.
 * Start initialises GStreamer, runs three encoding pipelines through RunToEnd that each write one
 * file into the folder, and only then starts a LocalHttpServer mounted on that folder. Url reads
 * the server that Start creates. ClosedLocalPort stands apart: it asks the kernel for a free
 * loopback port and gives it back unused.
 */
#include "support/TestStreams.h"

#include "hosted/GstHandles.h"
#include "support/Loopback.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

bool RunToEnd(const QString& description)
{
    GError* rawError = nullptr;
    GstElement* raw = gst_parse_launch(description.toUtf8().constData(), &rawError);
    // gst_parse_launch may hand back a floating reference, and ref_sink makes it one the handle
    // owns. A description with a recoverable error can still yield a pipeline while setting the
    // error, so both are checked.
    const GstElementPtr pipeline(raw ? GST_ELEMENT(gst_object_ref_sink(raw)) : nullptr);
    const GErrorPtr error(rawError);
    if (error || !pipeline) {
        ADD_FAILURE() << "cannot build " << description.toStdString() << ": "
                      << (error ? error->message : "no pipeline");
        return false;
    }
    const GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // Waits at most 20 seconds for end-of-stream or an error. A timeout gives a null message,
    // which counts as not ended, just as an error does.
    const GstMessagePtr message(gst_bus_timed_pop_filtered(
        bus.get(), 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    // The pipeline goes back to NULL on every path, so the file sink closes its file before the
    // caller reads it.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    const bool ended = message && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_EOS;
    if (!ended)
        ADD_FAILURE() << "encoding did not finish: " << description.toStdString();
    return ended;
}

bool TestStreams::Start()
{
    if (!gst_init_check(nullptr, nullptr, nullptr)) {
        ADD_FAILURE() << "GStreamer does not start";
        return false;
    }
    if (!m_dir.isValid()) {
        ADD_FAILURE() << "no temporary folder";
        return false;
    }
    // 1024 samples per buffer at 44100 Hz.
    const int buffers = int(kToneSeconds * 44100 / 1024) + 1;
    const QString tone = QStringLiteral("audiotestsrc num-buffers=%1 freq=440 ! "
                                        "audio/x-raw,rate=44100,channels=2 ! ")
                             .arg(buffers);
    // The tags value is quoted once for the property and once per tag, so a title with spaces
    // survives parsing.
    const QString tags =
        QStringLiteral("taginject tags=\"title=\\\"%1\\\",organization=\\\"%2\\\"\" ! ")
            .arg(QLatin1String(kToneTitle), QLatin1String(kToneOrganization));
    const QString vorbis = QStringLiteral("audioconvert ! vorbisenc ! oggmux ! ");
    const QString mp3 =
        QStringLiteral("audioconvert ! lamemp3enc target=bitrate bitrate=128 cbr=true ! ");
    const auto sinkTo = [this](const char* name) {
        return QStringLiteral("filesink location=\"%1\"").arg(FilePath(QLatin1String(name)));
    };
    // Each file gets a fresh tone source. The chain stops at the first pipeline that fails, which
    // RunToEnd has already reported.
    if (!RunToEnd(tone + vorbis + sinkTo("tone.ogg")) ||
        !RunToEnd(tone + mp3 + sinkTo("tone.mp3")) ||
        !RunToEnd(tone + tags + vorbis + sinkTo("titled.ogg")))
        return false;

    m_server = std::make_unique<LocalHttpServer>();
    // The server's stop waits out idle keep-alive connections; keep that wait short.
    m_server->server().set_keep_alive_timeout(1);
    // The folder is served at the root, so Url(name) names the file at FilePath(name).
    if (!m_server->server().set_mount_point("/", m_dir.path().toStdString()) ||
        !m_server->Start()) {
        ADD_FAILURE() << "the test HTTP server does not start";
        return false;
    }
    return true;
}

QString TestStreams::Url(const QString& name) const
{
    return QString::fromStdString(m_server->Root()) + name;
}

int ClosedLocalPort()
{
    // Binding to port 0 lets the kernel pick a free port, and getsockname reads it back. The
    // socket is closed without listening, so connections to that port are refused until something
    // else takes it. The result is -1 when socket, bind or getsockname fails.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    int port = -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
