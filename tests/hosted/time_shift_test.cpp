// Time-shift through real GStreamer pipelines: a live stream whose tone steps up every second
// (the frequency tells the second) is paused, played on, sent back and brought back to live;
// what the sink heard, captured to a WAV in real time, shows which second played when.

#include "hosted/GstHandles.h"
#include "hosted/MediaPlayer.h"
#include "hosted/StreamClock.h"
#include "hosted/StreamRecorder.h"
#include "hosted/TimeShiftBuffer.h"
#include "support/RawStreamServer.h"
#include "support/TempFolder.h"
#include "support/TestStreams.h"
#include "support/Wait.h"
#include "support/WavCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kSteps = 10;             // seconds in the loop, each its own tone
constexpr int kBaseHz = 400;           // the tone of second 0
constexpr int kStepHz = 100;           // each second this much higher
constexpr int kBytesPerSecond = 16000; // 128 kbit/s
constexpr int kPauseMs = 5000;

// The step (second of the loop) a frequency belongs to; -1 for none.
int StepOf(double hz)
{
    const int step = int(std::lround((hz - kBaseHz) / kStepHz));
    return step >= 0 && step < kSteps ? step : -1;
}

// How far apart two steps of the loop are, either way round.
int StepDistance(int a, int b)
{
    const int d = ((a - b) % kSteps + kSteps) % kSteps;
    return std::min(d, kSteps - d);
}

// The first stretch of at least `minSeconds` of silence in the capture: its start and end.
std::pair<double, double> Silence(const WavCapture& capture, double minSeconds)
{
    constexpr double kWindow = 0.05;
    double start = -1.0;
    for (double t = 0.0; t + kWindow <= capture.Seconds(); t += kWindow) {
        const bool silent = capture.Rms(t, t + kWindow) < 30.0;
        if (silent && start < 0.0)
            start = t;
        if (!silent && start >= 0.0) {
            if (t - start >= minSeconds)
                return {start, t};
            start = -1.0;
        }
    }
    return {-1.0, -1.0};
}

class TimeShift : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gst_init_check(nullptr, nullptr, nullptr));
        s_folder = std::make_unique<QTemporaryDir>();
        QByteArray body;
        for (int step = 0; step < kSteps; ++step) {
            const QString file = s_folder->filePath(QStringLiteral("step%1.mp3").arg(step));
            ASSERT_TRUE(
                RunToEnd(QStringLiteral("audiotestsrc num-buffers=1 samplesperbuffer=44100 freq=%1 "
                                        "volume=0.3 ! audio/x-raw,rate=44100,channels=2 ! "
                                        "audioconvert ! lamemp3enc target=bitrate bitrate=128 "
                                        "cbr=true ! filesink location=\"%2\"")
                             .arg(kBaseHz + step * kStepHz)
                             .arg(file)));
            QFile mp3(file);
            ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
            body += mp3.readAll();
        }
        s_body = body;
        s_server = std::make_unique<RawStreamServer>();
        RawStreamServer::Script script;
        script.body = body;
        script.bytesPerSecond = kBytesPerSecond;
        s_server->SetScript(script);
        ASSERT_TRUE(s_server->Start());
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_folder.reset();
    }

    void SetUp() override
    {
        m_cache = m_work.Path() + QStringLiteral("/cache");
        m_previousCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache));
        m_wav = m_work.Path() + QStringLiteral("/heard.wav");
        m_player = MediaPlayer::Create(PlayerOptions::WithAudioSink(RealTimeWavSink(m_wav)));
        ASSERT_NE(m_player, nullptr);
        // Levelling would move the level while the tone is looked at.
        m_player->SetEvenLoudness(false);
    }
    void TearDown() override
    {
        m_player.reset();
        qputenv("XDG_CACHE_HOME", m_previousCache); // the test program's own
    }

    static QString Url(const char* path)
    {
        return QString::fromStdString(s_server->Root()) + QLatin1String(path);
    }

    // Starts the channel and waits until it has been heard for `ms`.
    void Listen(const char* path, int ms)
    {
        QSignalSpy first(m_player.get(), &MediaPlayer::FirstAudio);
        ASSERT_TRUE(m_player->put_URL(Url(path)));
        ASSERT_TRUE(WaitUntil([&] { return first.count() > 0; }, 10000));
        QTest::qWait(ms);
    }

    // Ends playing and reads the whole capture.
    WavCapture Finish()
    {
        m_player->close();
        std::optional<WavCapture> capture = WavCapture::Read(m_wav);
        EXPECT_TRUE(capture);
        return capture ? *capture : WavCapture();
    }

    // The step of a clean tone in the window at `from`; -1 across two seconds or silence.
    static int CleanStep(const WavCapture& capture, double from)
    {
        constexpr double kWindow = 0.15;
        // Steady throughout: the short gap between two encoded seconds (the encoder's delay)
        // would add zero crossings of its own.
        double quietest = 1e9;
        double loudest = 0.0;
        for (int part = 0; part < 3; ++part) {
            const double rms =
                capture.Rms(from + part * kWindow / 3, from + (part + 1) * kWindow / 3);
            quietest = std::min(quietest, rms);
            loudest = std::max(loudest, rms);
        }
        if (quietest < 300.0 || quietest < 0.8 * loudest)
            return -1;
        const double hz = capture.ToneFrequency(from, from + kWindow);
        const int step = StepOf(hz);
        return step >= 0 && std::abs(hz - (kBaseHz + step * kStepHz)) < 25.0 ? step : -1;
    }

    // The step of the first clean tone met from `at` on, looking forward (direction 1) or
    // back (-1): two windows in a row must agree, so that a window across two seconds, or
    // across silence, is not taken for a tone.
    static int StepNear(const WavCapture& capture, double at, int direction)
    {
        constexpr double kWindow = 0.15;
        for (int i = 0; i < 12; ++i) {
            const double from = direction > 0 ? at + i * 0.05 : at - kWindow - i * 0.05;
            const int step = CleanStep(capture, from);
            if (step >= 0 && step == CleanStep(capture, from + direction * 0.05))
                return step;
        }
        return -1;
    }

    // The jumps forward of two steps or more in what was heard from `from` on, in seconds of
    // the loop: playing on steps one second at a time, a jump is a move along the buffer.
    static std::vector<int> Jumps(const WavCapture& capture, double from)
    {
        std::vector<int> jumps;
        int last = -1;
        for (double t = from; t + 0.2 < capture.Seconds(); t += 0.1) {
            const int step = CleanStep(capture, t);
            if (step < 0 || step != CleanStep(capture, t + 0.05))
                continue;
            const int ahead = ((step - last) % kSteps + kSteps) % kSteps;
            if (last >= 0 && ahead >= 2 && ahead <= kSteps - 2)
                jumps.push_back(ahead);
            last = step;
        }
        return jumps;
    }

    TempFolder m_work;
    QString m_cache;
    QByteArray m_previousCache;
    QString m_wav;
    std::unique_ptr<MediaPlayer> m_player;
    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<RawStreamServer> s_server;
    static inline QByteArray s_body; // the loop's ten seconds as MP3
};

TEST_F(TimeShift, PlayResumesAtTheMomentPausedAndBackToLiveGivesTheLiveTone)
{
    Listen("live", 2500);
    QSignalSpy changed(m_player.get(), &MediaPlayer::TimeShiftChanged);
    ASSERT_TRUE(m_player->Pause());
    EXPECT_TRUE(m_player->IsPaused());
    EXPECT_TRUE(m_player->IsBehindLive());
    const qint64 pausedAt = m_player->PositionUs();
    QTest::qWait(kPauseMs);
    // The stream was received on meanwhile.
    EXPECT_GE(m_player->ReceivedUs() - pausedAt, (kPauseMs - 1000) * 1000LL);
    ASSERT_TRUE(m_player->Resume());
    EXPECT_FALSE(m_player->IsPaused());
    EXPECT_TRUE(m_player->IsBehindLive());
    QTest::qWait(2000);
    ASSERT_TRUE(m_player->BackToLive());
    EXPECT_FALSE(m_player->IsBehindLive());
    EXPECT_EQ(changed.count(), 3);
    QTest::qWait(2000);
    const WavCapture heard = Finish();

    const auto [silenceStart, silenceEnd] = Silence(heard, (kPauseMs - 1500) / 1000.0);
    ASSERT_GT(silenceStart, 0.5) << "no pause heard";
    const int beforePause = StepNear(heard, silenceStart, -1);
    const int afterPlay = StepNear(heard, silenceEnd, 1);
    ASSERT_GE(beforePause, 0);
    ASSERT_GE(afterPlay, 0);
    // The tone at the pause (or the next second, when the pause fell at its end), not the
    // live one, which is five seconds further.
    EXPECT_LE(StepDistance(afterPlay, beforePause), 1);
    // From Play on the buffer plays second after second, until Back to live jumps ahead by
    // the length of the pause (five seconds; the loop's seconds are a little longer).
    const std::vector<int> jumps = Jumps(heard, silenceEnd + 0.1);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_GE(jumps[0], 4);
    EXPECT_LE(jumps[0], 6);
}

TEST_F(TimeShift, SeekBackGivesTheToneOfThatMuchEarlierAndSeekPastLiveStopsAtLive)
{
    Listen("seek", 4500);
    QSignalSpy seeked(m_player.get(), &MediaPlayer::Seeked);
    const qint64 before = m_player->PositionUs();
    ASSERT_TRUE(m_player->SeekBy(-3000000));
    EXPECT_TRUE(m_player->IsBehindLive());
    ASSERT_EQ(seeked.count(), 1);
    EXPECT_NEAR(double(seeked.at(0).at(0).toLongLong()), double(before - 3000000), 300000.0);
    QTest::qWait(1500);
    // Far past the live edge: live again.
    ASSERT_TRUE(m_player->SeekBy(60000000));
    EXPECT_FALSE(m_player->IsBehindLive());
    QTest::qWait(1500);
    const WavCapture heard = Finish();

    // Heard: second after second, then three seconds back (seven ahead in the loop of ten),
    // then forward to live again, as far as it went back.
    const std::vector<int> jumps = Jumps(heard, 0.3);
    ASSERT_EQ(jumps.size(), 2u);
    EXPECT_GE(jumps[0], 6);
    EXPECT_LE(jumps[0], 8);
    EXPECT_GE(jumps[1], 2);
    EXPECT_LE(jumps[1], 4);
}

TEST_F(TimeShift, APauseLongerThanTheBufferResumesFromTheOldestMomentKept)
{
    // About three seconds of the stream.
    m_player->SetTimeShiftLimits(3 * kBytesPerSecond, std::chrono::minutes(30));
    Listen("short", 2500);
    ASSERT_TRUE(m_player->Pause());
    QTest::qWait(kPauseMs);
    const qint64 oldest = m_player->ReceivedUs() - 3000000;
    ASSERT_TRUE(m_player->Resume());
    // Within the buffer, not at the moment paused, five seconds ago.
    EXPECT_GE(m_player->PositionUs(), oldest - 700000);
    QTest::qWait(1500);
    const WavCapture heard = Finish();
    const auto [silenceStart, silenceEnd] = Silence(heard, (kPauseMs - 1500) / 1000.0);
    ASSERT_GT(silenceStart, 0.5);
    const int beforePause = StepNear(heard, silenceStart, -1);
    const int afterPlay = StepNear(heard, silenceEnd, 1);
    ASSERT_GE(beforePause, 0);
    ASSERT_GE(afterPlay, 0);
    // The pause lasted five seconds and the buffer keeps three: about two seconds on.
    const int ahead = ((afterPlay - beforePause) % kSteps + kSteps) % kSteps;
    EXPECT_GE(ahead, 1);
    EXPECT_LE(ahead, 3);
}

TEST_F(TimeShift, RecordingGoesOnWhilePaused)
{
    StreamRecorder recorder(*m_player);
    const QString folder = m_work.Path() + QStringLiteral("/Recordings");
    Listen("recorded", 500);
    recorder.Start(folder, QStringLiteral("Steps"), QString());
    const auto recorded = [&] {
        recorder.Flush();
        qint64 bytes = 0;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    };
    ASSERT_TRUE(m_player->Pause());
    const qint64 atPause = recorded();
    QTest::qWait(2000);
    // The stream's two seconds, as the server sends them, went on into the file.
    EXPECT_GE(recorded() - atPause, kBytesPerSecond);
    EXPECT_TRUE(recorder.IsRecording());
    recorder.Stop();
}

TEST_F(TimeShift, TheBufferIsRemovedWhenTheChannelChangesAndTheFolderAtStop)
{
    const QString folder = m_cache + QStringLiteral("/wavelark");
    const QString first = folder + QLatin1Char('/') + TimeShiftBuffer::NextFileName();
    Listen("one", 1000);
    ASSERT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_GT(QFileInfo(first).size(), 0);
    Listen("two", 1000);
    EXPECT_FALSE(QFileInfo::exists(first));
    m_player->close();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// The buffer's bounds and its time line, without a pipeline: the loop's MP3 bytes fed in
// pieces of a network read's size.
TEST_F(TimeShift, TheBufferKeepsTheNewestBytesWithinItsBoundsAndTellsTheirTime)
{
    const auto feed = [](TimeShiftBuffer& buffer, const QByteArray& bytes) {
        for (qsizetype at = 0; at < bytes.size(); at += 4096)
            ASSERT_TRUE(buffer.Append(
                QByteArrayView(bytes).sliced(at, std::min<qsizetype>(4096, bytes.size() - at))));
    };
    // The loop's seconds are a little longer than a second each (the encoder's delay).
    constexpr double kLoopUs = kSteps * 1000000.0;
    const struct
    {
        const char* name;
        qint64 maxBytes;
        qint64 maxUs;
        double keptUs; // how much of the newest audio stays; -1: all of it
    } cases[] = {
        {"unbounded", 1 << 24, qint64(1) << 40, -1.0},
        {"bytes", 3 * kBytesPerSecond, qint64(1) << 40, 3000000.0},
        {"time", 1 << 24, 2000000, 2000000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer =
            TimeShiftBuffer::Create(m_work.Path() + QStringLiteral("/ring"), {c.maxBytes, c.maxUs});
        ASSERT_NE(buffer, nullptr);
        feed(*buffer, s_body);
        // A reconnect: the time line runs on across the gap.
        buffer->BeginSegment();
        EXPECT_NEAR(double(buffer->SegmentStartUs()), kLoopUs, 0.1 * kLoopUs);
        feed(*buffer, s_body);
        const qint64 newest = buffer->NewestUs();
        EXPECT_NEAR(double(newest), 2 * kLoopUs, 0.2 * kLoopUs);
        if (c.keptUs < 0) {
            EXPECT_EQ(buffer->OldestUs(), 0);
        } else {
            EXPECT_NEAR(double(newest - buffer->OldestUs()), c.keptUs, 300000.0);
        }
        // What has left cannot be read; a cue asked for before it is the oldest kept.
        const auto oldest = buffer->CueAt(0);
        ASSERT_TRUE(oldest);
        EXPECT_EQ(oldest->timeUs, buffer->OldestUs());
        char byte = 0;
        EXPECT_EQ(buffer->Read(oldest->offset, &byte, 1), 1);
        EXPECT_EQ(byte, char(0xFF)); // a frame begins there
        if (oldest->offset > 0) {
            EXPECT_EQ(buffer->Read(oldest->offset - 1, &byte, 1), -1);
        }
        // Nothing has arrived past the end yet.
        EXPECT_EQ(buffer->Read(2 * s_body.size(), &byte, 1), 0);
        const auto middle = buffer->CueAt(newest - 1500000);
        ASSERT_TRUE(middle);
        EXPECT_NEAR(double(middle->timeUs), double(newest - 1500000), 250000.0);
    }
}

TEST_F(TimeShift, AnOggStreamIsTimedByItsPagesAndKeepsItsHeadersForALaterStart)
{
    const QString file = m_work.Path() + QStringLiteral("/tone.ogg");
    ASSERT_TRUE(RunToEnd(QStringLiteral("audiotestsrc num-buffers=130 samplesperbuffer=1024 ! "
                                        "audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                                        "vorbisenc ! oggmux ! filesink location=\"%1\"")
                             .arg(file)));
    QFile ogg(file);
    ASSERT_TRUE(ogg.open(QIODevice::ReadOnly));
    const QByteArray bytes = ogg.readAll();
    StreamClock clock;
    QList<StreamClock::Cue> cues;
    for (qsizetype at = 0; at < bytes.size(); at += 1000)
        clock.Feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(1000, bytes.size() - at)),
                   cues);
    // About three seconds, less the first page's audio, which the clock cannot see.
    EXPECT_GT(clock.TimeUs(), 2000000);
    EXPECT_LE(clock.TimeUs(), 3100000);
    ASSERT_FALSE(cues.isEmpty());
    EXPECT_TRUE(clock.OggHeaders().startsWith("OggS"));
    for (const StreamClock::Cue& cue : cues)
        EXPECT_EQ(bytes.mid(cue.offset, 4), QByteArray("OggS"));
}

TEST(TimeShiftBufferFile, IsNeverWrittenThroughALink)
{
    TempFolder work;
    const QString folder = work.Path() + QStringLiteral("/wavelark");
    const QString target = work.Path() + QStringLiteral("/precious");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(target, folder + QLatin1Char('/') + TimeShiftBuffer::NextFileName()));
    {
        auto buffer = TimeShiftBuffer::Create(folder, {});
        ASSERT_NE(buffer, nullptr);
        EXPECT_FALSE(QFileInfo(buffer->FilePath()).isSymLink());
        ASSERT_TRUE(buffer->Append("stream bytes"));
    }
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));

    // A folder that is a link is refused altogether.
    const QString linkedFolder = work.Path() + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(work.Path(), linkedFolder));
    EXPECT_EQ(TimeShiftBuffer::Create(linkedFolder, {}), nullptr);
}

} // namespace
