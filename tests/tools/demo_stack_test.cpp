// scripts/demo-stack as a whole: real Icecast, real GStreamer feeders and the real content
// server on free ports. Checks what the end-to-end tests rely on (every channel's address is a
// live mount with its own tone and title, the misbehaving mounts misbehave as documented, its
// passwords stay private). How it starts and ends is in demo_stack_lifetime_test.cpp.

#include "support/DemoStack.h"
#include "support/LocalHttpServer.h"
#include "support/WavCapture.h"
#include "tools/DemoStackReading.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <grp.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace demostack;

namespace {

class DemoStackTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_rows = ReadStreamTable();
        s_stack = std::make_unique<DemoStack>();
    }
    static void TearDownTestSuite() { s_stack.reset(); }

    void SetUp() override
    {
        ASSERT_GT(s_stack->Port(), 0) << "no ready line: " << s_stack->Line().constData();
        ASSERT_EQ(s_rows.size(), 43u);
        // The Icecast port, from channel 1's stream file.
        const QByteArray first = GetText(s_stack->Port(), "/Wavelark/freechannels/package0/1.rd");
        const QByteArray prefix = "http://127.0.0.1:";
        ASSERT_TRUE(first.startsWith(prefix)) << first.constData();
        m_icecastPort =
            first.mid(prefix.size(), first.indexOf('/', prefix.size()) - prefix.size()).toInt();
        ASSERT_GT(m_icecastPort, 0);
    }

    const StreamRow& Row(const QByteArray& channel) const
    {
        for (const StreamRow& row : s_rows) {
            if (row.channel == channel)
                return row;
        }
        static const StreamRow none;
        return none;
    }

    static inline std::unique_ptr<DemoStack> s_stack;
    static inline std::vector<StreamRow> s_rows;
    int m_icecastPort = 0;
};

TEST_F(DemoStackTest, EveryChannelFileNamesALiveMount)
{
    QByteArray offered;
    for (const StreamRow& row : s_rows) {
        if (row.frequency > 0 && row.offered != "-")
            offered += row.offered;
    }
    EXPECT_EQ(GetText(s_stack->Port(), "/Wavelark/freechannels/package0.rd"), offered);
    EXPECT_EQ(GetText(s_stack->Port(), "/wavelark/channelsplus/versionplus.txt"), "3.10\r\n");

    QList<QByteArray> checkedMounts;

    for (const StreamRow& row : s_rows) {
        if (row.offered == "-")
            continue;
        SCOPED_TRACE("channel " + row.channel.toStdString());
        const QByteArray text = GetText(s_stack->Port(), "/" + row.file);
        // The HLS stream and the playlist files live on the content server itself.
        const bool onContentServer = row.format == "hls" || row.format == "pls";
        const int port = onContentServer ? s_stack->Port() : m_icecastPort;
        EXPECT_EQ(text, "http://127.0.0.1:" + QByteArray::number(port) + row.mount + "\r\n");

        if (checkedMounts.contains(row.mount))
            continue;
        checkedMounts.append(row.mount);
        if (onContentServer) {
            const std::optional<StreamRead> list =
                ReadStream(port, row.mount, 1 << 16, milliseconds(5000));
            ASSERT_TRUE(list.has_value());
            EXPECT_EQ(list->status, 200);
            if (row.format == "hls") {
                EXPECT_TRUE(list->headers.contains("application/vnd.apple.mpegurl"));
                EXPECT_TRUE(list->body.startsWith("#EXTM3U"));
                EXPECT_GE(list->body.count("#EXTINF"), 3);
            } else {
                EXPECT_TRUE(list->headers.contains("audio/x-scpls"));
                // A dead first entry, then a live mount with this row's tone.
                EXPECT_TRUE(list->body.contains(
                    "File2=http://127.0.0.1:" + QByteArray::number(m_icecastPort) + "/tone" +
                    QByteArray::number(row.frequency)))
                    << list->body.constData();
            }
            continue;
        }
        // Icecast's start-up burst arrives at once, so a few kilobytes come quickly.
        const std::optional<StreamRead> audio =
            ReadStream(m_icecastPort, row.mount, 8192, milliseconds(5000));
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->status, 200);
        EXPECT_GE(audio->body.size(), 8192);
        if (row.format == "ogg" || row.format == "opus") {
            EXPECT_TRUE(audio->headers.contains("Content-Type: application/ogg"));
            EXPECT_TRUE(audio->body.startsWith("OggS"));
            EXPECT_EQ(audio->body.contains("OpusHead"), row.format == "opus");
        } else if (row.format == "aac") {
            EXPECT_TRUE(audio->headers.contains("Content-Type: audio/aac"));
            // ADTS frames: a sync word whose frame length leads to the next one. A listener
            // joins mid-stream, so the body may start inside a frame, with a 0xFF of audio.
            const QByteArray& body = audio->body;
            const auto at = [&](qsizetype i) { return static_cast<unsigned char>(body.at(i)); };
            const auto syncAt = [&](qsizetype i) {
                return i + 1 < body.size() && at(i) == 0xFF && (at(i + 1) & 0xF6) == 0xF0;
            };
            bool chained = false;
            for (qsizetype i = 0; i + 7 < body.size() && !chained; ++i) {
                if (!syncAt(i))
                    continue;
                const qsizetype length =
                    ((at(i + 3) & 0x03) << 11) | (at(i + 4) << 3) | (at(i + 5) >> 5);
                chained = length >= 7 && syncAt(i + length);
            }
            EXPECT_TRUE(chained) << "no two ADTS frames in a row";
        } else {
            EXPECT_TRUE(audio->headers.contains("Content-Type: audio/mpeg"));
        }
    }
}

// Decodes a second of the mount with GStreamer and measures its tone.
std::optional<double> MeasureTone(const QByteArray& address)
{
    QProcess decoder;
    DieWithParent(decoder);
    decoder.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("souphttpsrc"),
                   QStringLiteral("location=") + QString::fromUtf8(address), QStringLiteral("!"),
                   QStringLiteral("decodebin"), QStringLiteral("!"), QStringLiteral("audioconvert"),
                   QStringLiteral("!"), QStringLiteral("audioresample"), QStringLiteral("!"),
                   QStringLiteral("audio/x-raw,format=S16LE,channels=1,rate=44100"),
                   QStringLiteral("!"), QStringLiteral("fdsink"), QStringLiteral("fd=1")});
    constexpr qsizetype kSkip = 44100 / 4 * 2;
    constexpr qsizetype kSamples = 44100;
    QByteArray pcm;
    const auto deadline = Clock::now() + std::chrono::seconds(15);
    while (pcm.size() < kSkip + kSamples * 2 && Clock::now() < deadline &&
           decoder.state() != QProcess::NotRunning) {
        decoder.waitForReadyRead(100);
        pcm += decoder.readAllStandardOutput();
    }
    decoder.kill();
    decoder.waitForFinished(5000);
    if (pcm.size() < kSkip + kSamples * 2)
        return std::nullopt;
    WavCapture tone;
    tone.channels = 1;
    tone.rate = 44100;
    tone.samples.resize(size_t(kSamples));
    std::memcpy(tone.samples.data(), pcm.constData() + kSkip, size_t(kSamples) * 2);
    return tone.ToneFrequency();
}

TEST_F(DemoStackTest, EachMountPlaysItsOwnTone)
{
    QMap<QByteArray, int> frequencyOfMount;
    QMap<QByteArray, int> portOfMount;
    for (const StreamRow& row : s_rows) {
        // A playlist is no stream; its entry is one of the mounts.
        if (row.frequency > 0 && row.format != "pls") {
            frequencyOfMount.insert(row.mount, row.frequency);
            portOfMount.insert(row.mount, row.format == "hls" ? s_stack->Port() : m_icecastPort);
        }
    }
    frequencyOfMount.remove("/silent.mp3"); // may already be paused; its burst is too short
    ASSERT_GE(frequencyOfMount.size(), 8);
    for (auto it = frequencyOfMount.cbegin(); it != frequencyOfMount.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const std::optional<double> measured = MeasureTone(
            "http://127.0.0.1:" + QByteArray::number(portOfMount.value(it.key())) + it.key());
        ASSERT_TRUE(measured.has_value()) << "no audio decoded";
        EXPECT_NEAR(*measured, it.value(), it.value() * 0.02);
    }
}

// Both Icecast passwords stay private: the configuration that holds them is readable by this
// user and Icecast only, and no process of the stack carries one on its command line, which
// every local user can read.
TEST_F(DemoStackTest, KeepsItsPasswordsOffCommandLinesAndPrivate)
{
    const std::vector<ProcessId> children = DescendantsOf(s_stack->Pid());
    QString config;
    for (const ProcessId& child : children) {
        const QByteArray command = CommandLine(child.pid);
        if (command.startsWith("icecast2 "))
            config = QString::fromUtf8(command.split(' ').value(2));
    }
    ASSERT_FALSE(config.isEmpty());
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QByteArrayList passwords;
    for (const char* tag : {"source-password", "admin-password"}) {
        const QByteArray open = QByteArray("<") + tag + '>';
        const qsizetype start = text.indexOf(open) + open.size();
        const QByteArray password = text.mid(start, text.indexOf('<', start) - start);
        ASSERT_GE(password.size(), 16) << tag;
        passwords.append(password);
    }

    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &status), 0);
    EXPECT_EQ(status.st_uid, ::geteuid());
    if (::geteuid() == 0) {
        // Icecast runs as its own user and reads it through its group.
        const group* icecast = ::getgrnam("icecast");
        ASSERT_NE(icecast, nullptr);
        EXPECT_EQ(status.st_gid, icecast->gr_gid);
        EXPECT_EQ(status.st_mode & 0777, 0640u);
    } else {
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }

    int feeders = 0;
    for (const ProcessId& process : DescendantsOf(s_stack->Pid())) {
        const QByteArray command = CommandLine(process.pid);
        feeders += command.startsWith("gst-launch-1.0 ") ? 1 : 0;
        for (const QByteArray& password : passwords)
            EXPECT_FALSE(command.contains(password)) << command.constData();
    }
    EXPECT_GE(feeders, 10);
}

TEST_F(DemoStackTest, StreamTitlesArriveAsTags)
{
    for (const char* channel : {"1", "2"}) { // one Ogg, one MP3 mount
        const StreamRow& row = Row(channel);
        SCOPED_TRACE(row.mount.toStdString());
        QProcess player;
        DieWithParent(player);
        player.start(QStringLiteral("gst-launch-1.0"),
                     {QStringLiteral("-t"), QStringLiteral("playbin"),
                      QStringLiteral("uri=http://127.0.0.1:%1%2")
                          .arg(m_icecastPort)
                          .arg(QString::fromUtf8(row.mount)),
                      QStringLiteral("audio-sink=fakesink sync=true")});
        QByteArray output;
        const QByteArray expected = "title: " + row.title;
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!output.contains(expected) && Clock::now() < deadline &&
               player.state() != QProcess::NotRunning) {
            player.waitForReadyRead(100);
            output += player.readAllStandardOutput();
        }
        player.kill();
        player.waitForFinished(5000);
        EXPECT_TRUE(output.contains(expected)) << output.constData();
    }
}

TEST_F(DemoStackTest, MisbehavingStreamsMisbehaveAsDocumented)
{
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(m_icecastPort);
    for (const char* name : {"missing", "ends", "silent"})
        EXPECT_EQ(GetText(s_stack->Port(), "/Wavelark/test/" + QByteArray(name) + ".rd"),
                  base + Row(name).mount + "\r\n")
            << name;

    const std::optional<StreamRead> missing =
        ReadStream(m_icecastPort, Row("missing").mount, 1 << 20, milliseconds(5000));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);

    // Every listener is cut off after a few seconds of audio.
    const auto start = Clock::now();
    const std::optional<StreamRead> ends =
        ReadStream(m_icecastPort, Row("ends").mount, 1 << 24, milliseconds(15000));
    ASSERT_TRUE(ends.has_value());
    EXPECT_EQ(ends->status, 200);
    EXPECT_TRUE(ends->closedByServer);
    EXPECT_GE(ends->body.size(), 32 * 1024);
    EXPECT_GE(Clock::now() - start, std::chrono::seconds(3));

    // Audio, then nothing at all while the connection stays open.
    const std::optional<StreamRead> silent = ReadStream(m_icecastPort, Row("silent").mount, 1 << 24,
                                                        milliseconds(15000), milliseconds(4000));
    ASSERT_TRUE(silent.has_value());
    EXPECT_EQ(silent->status, 200);
    EXPECT_FALSE(silent->closedByServer);
    EXPECT_GE(silent->body.size(), 8 * 1024);
    EXPECT_GE(silent->longestGap, milliseconds(4000));
}

} // namespace
