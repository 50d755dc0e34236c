// Start-up asks the content server for the availability text and for the saved channel's stream
// file at the same time; the stream file's answer counts only once the availability answer is in
// and the choice made then is the record it was fetched for. A real content server on 127.0.0.1
// that can hold the availability answer, and a real player on fakesink.

#include "directory/ChannelDirectory.h"
#include "directory/ChannelListText.h"
#include "directory/ContentServer.h"
#include "directory/StreamFetch.h"
#include "radio/RadioPlayback.h"
#include "support/LocalHttpServer.h"
#include "support/TestStreams.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

const QByteArray kCatalogue = "3\r\n"
                              "Germany\r\nFirst\r\n11\r\nAlpha\r\n"
                              "Germany\r\nSecond\r\n12\r\nBeta\r\n"
                              "France\r\nThird\r\n13\r\nGamma\r\n";

const std::string kAvailabilityPath = "/Wavelark/freechannels/package0.rd";

std::string StreamFile(int n)
{
    return "/Wavelark/freechannels/package0/" + std::to_string(n) + ".rd";
}

// Stream file n names /chN.mp3 on the same server, which serves the tone there. The
// availability answer waits until a stream file has been answered and the test releases it.
class StartupFetchTest : public WithTestStreams
{
protected:
    void SetUp() override
    {
        WithTestStreams::SetUp();
        if (IsSkipped())
            return;
        QFile mp3(s_streams->FilePath(QStringLiteral("tone.mp3")));
        ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
        m_tone = mp3.readAll().toStdString();
        auto& http = m_http.server();
        // The player's connections must not keep the server's stop waiting.
        http.set_keep_alive_timeout(1);
        http.Get(kAvailabilityPath,
                 [this](const httplib::Request& request, httplib::Response& response) {
                     std::unique_lock lock(m_mutex);
                     Record(request);
                     // Bounded, so that a client that never asks for the stream file fails the test
                     // instead of hanging it.
                     m_changed.wait_for(lock, std::chrono::seconds(15),
                                        [this] { return m_entriesAnswered > 0 && m_released; });
                     m_entryInFlightBeside = m_entriesAnswered > 0;
                     response.set_content(m_availability, "text/plain");
                 });
        http.Get(R"(/Wavelark/freechannels/package0/(\d+)\.rd)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     std::lock_guard lock(m_mutex);
                     Record(request);
                     response.set_content(m_root + "ch" + request.matches[1].str() + ".mp3\r\n",
                                          "text/plain");
                     ++m_entriesAnswered;
                     m_changed.notify_all();
                 });
        http.Get(R"(/ch\d+\.mp3)",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     {
                         std::lock_guard lock(m_mutex);
                         m_paths.push_back(request.path);
                     }
                     response.set_content(m_tone, "audio/mpeg");
                 });
        ASSERT_TRUE(m_http.Start());
        m_root = m_http.Root();
        m_server = std::make_unique<ContentServer>(QByteArray::fromStdString(m_root), "3.0");
        Catalogue catalogue;
        catalogue.RadioChannelList = ParseChannelListText(kCatalogue);
        catalogue.PackageFolderAddress = m_server->Root() + "Wavelark/freechannels/package0/";
        m_directory.SetCatalogue(std::move(catalogue));
        m_playback = std::make_unique<RadioPlayback>(
            m_directory, *m_server, [this](const QByteArray& text) { m_messages.push_back(text); },
            PlayerOptions::WithAudioSink("fakesink sync=true"));
        m_playback->SetClock([] { return ClockReading{0, 0}; });
        ASSERT_TRUE(m_playback->CreatePlayer());
    }
    void TearDown() override
    {
        Release();
        m_playback.reset();
        m_http.Stop();
    }

    // Called with m_mutex held.
    void Record(const httplib::Request& request)
    {
        m_paths.push_back(request.path);
        m_contentConnections.insert(request.remote_port);
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int Requests(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_paths.begin(), m_paths.end(), path));
    }
    int EntriesAnswered()
    {
        std::lock_guard lock(m_mutex);
        return m_entriesAnswered;
    }
    bool Settled() const
    {
        return WaitUntil([this] { return !m_playback->IsBusy(); }, 20000);
    }

    LocalHttpServer m_http;
    std::string m_root;
    std::string m_tone;
    std::string m_availability = "111";
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_entriesAnswered = 0;
    bool m_entryInFlightBeside = false;
    std::vector<std::string> m_paths;
    std::set<int> m_contentConnections;
    std::unique_ptr<ContentServer> m_server;
    ChannelDirectory m_directory;
    std::vector<QByteArray> m_messages;
    std::unique_ptr<RadioPlayback> m_playback;
};

TEST_F(StartupFetchTest, TheSavedChannelsStreamFileIsAskedForBesideTheAvailabilityAndWaitsForIt)
{
    m_playback->PlayWhenOffered("Beta", PlayMode::ByName);

    // The stream file was answered while the availability answer was still held: both were
    // asked for at once. Its answer is in, and still nothing plays.
    ASSERT_TRUE(WaitUntil([this] { return EntriesAnswered() > 0; }, 20000));
    QTest::qWait(300);
    EXPECT_TRUE(m_directory.IsAvailabilityPending());
    EXPECT_FALSE(m_playback->IsPlaying());
    EXPECT_TRUE(m_playback->SelectedChannelName().isEmpty());
    EXPECT_EQ(Requests("/ch2.mp3"), 0);

    Release();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(m_entryInFlightBeside);
    EXPECT_TRUE(m_playback->IsPlaying());
    EXPECT_EQ(m_playback->SelectedChannelName(), "Beta");
    // The early answer was used, not asked for again.
    EXPECT_EQ(Requests(StreamFile(2)), 1);
    EXPECT_TRUE(WaitUntil([this] { return Requests("/ch2.mp3") > 0; }, 20000));
    EXPECT_TRUE(m_messages.empty());
    // HTTP/1.1 carries one request at a time: two requests in flight at once take two
    // connections (one, multiplexed, where the server speaks HTTP/2).
    std::lock_guard lock(m_mutex);
    EXPECT_LE(m_contentConnections.size(), 2u);
}

TEST_F(StartupFetchTest, AStreamFileFetchedForAChannelThatTurnsOutNotOfferedIsNeverPlayed)
{
    // The clock points at Beta (((0 ^ 3) + 1234) % 3 = 1) while every record counts as offered;
    // the package does not offer it, so the pick moves on to the next second: Alpha.
    m_availability = "101";
    Release();
    m_playback->PlayWhenOffered("random", PlayMode::Random);
    ASSERT_TRUE(Settled());

    EXPECT_EQ(Requests(StreamFile(2)), 1); // asked for early, for the guess
    EXPECT_EQ(m_playback->SelectedChannelName(), "Alpha");
    EXPECT_TRUE(m_playback->IsPlaying());
    EXPECT_TRUE(WaitUntil([this] { return Requests("/ch1.mp3") > 0; }, 20000));
    EXPECT_EQ(Requests("/ch2.mp3"), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(StartupFetchTest, AChoiceMadeWhileTheAnswerIsPendingWinsOverTheEarlyStreamFile)
{
    m_playback->PlayWhenOffered("Beta", PlayMode::ByName);
    ASSERT_TRUE(WaitUntil([this] { return EntriesAnswered() > 0; }, 20000));
    // The user asks for Alpha before the answer comes: Beta's early answer is not used.
    m_playback->PlayChannel("Alpha", PlayMode::ByName);
    Release();
    ASSERT_TRUE(Settled());

    EXPECT_EQ(m_playback->SelectedChannelName(), "Alpha");
    EXPECT_EQ(Requests(StreamFile(1)), 1);
    EXPECT_TRUE(WaitUntil([this] { return Requests("/ch1.mp3") > 0; }, 20000));
    EXPECT_EQ(Requests("/ch2.mp3"), 0);
}

TEST(StartupFetchFailureTest, AnUnreachableContentServerShowsTheOneMessageItAlwaysShowed)
{
    const ContentServer server("http://127.0.0.1:" + QByteArray::number(ClosedLocalPort()) + "/",
                               "3.0");
    ChannelDirectory directory;
    Catalogue catalogue;
    catalogue.RadioChannelList = ParseChannelListText(kCatalogue);
    catalogue.PackageFolderAddress = server.Root() + "Wavelark/freechannels/package0/";
    directory.SetCatalogue(std::move(catalogue));
    std::vector<QByteArray> messages;
    RadioPlayback playback(directory, server,
                           [&messages](const QByteArray& text) { messages.push_back(text); });

    playback.PlayWhenOffered("Beta", PlayMode::ByName);
    ASSERT_TRUE(WaitUntil([&playback] { return !playback.IsBusy(); }, 20000));

    EXPECT_FALSE(directory.IsAvailabilityPending());
    EXPECT_FALSE(directory.IsOffered(1));
    EXPECT_EQ(messages, std::vector<QByteArray>{QByteArray(kChannelInfoUnavailableMessage)});
    EXPECT_FALSE(playback.IsPlaying());
}

} // namespace
