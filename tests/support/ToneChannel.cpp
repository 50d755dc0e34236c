/*
 * Encodes ten seconds of sine tone at a given level and frequency into an MP3 in the given folder,
 * then starts a RawStreamServer whose script sends those bytes. It returns false when GStreamer,
 * the encoding, reading the file or the server start fails.
 */
#include "support/ToneChannel.h"

#include "support/TestStreams.h"

#include <QFile>
#include <cmath>
#include <gst/gst.h>

namespace {
constexpr double kSeconds = 10.0;
} // namespace

bool ToneChannel::Start(const QString& folder, double rmsDb, int frequency)
{
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return false;
    const QString file = QStringLiteral("%1/tone%2.mp3").arg(folder).arg(frequency);
    // A sine's RMS is its amplitude over the square root of two.
    const double amplitude = std::sqrt(2.0) * std::pow(10.0, rmsDb / 20.0);
    const QString description =
        QStringLiteral("audiotestsrc num-buffers=%1 freq=%2 volume=%3 ! "
                       "audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                       "lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink location=\"%4\"")
            .arg(int(kSeconds * 44100 / 1024) + 1)
            .arg(frequency)
            .arg(amplitude)
            .arg(file);
    if (!RunToEnd(description))
        return false;
    QFile mp3(file);
    if (!mp3.open(QIODevice::ReadOnly))
        return false;
    RawStreamServer::Script script;
    script.body = mp3.readAll();
    // 16000 bytes per second is the encoder's 128 kbit/s, so the file is sent at its playing rate.
    script.bytesPerSecond = 16000;
    m_server.SetScript(script);
    return m_server.Start();
}
