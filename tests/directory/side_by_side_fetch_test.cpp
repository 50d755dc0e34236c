// The availability text and a stream file fetched side by side: both requests are out before
// either answer, each answer is handed over as soon as it is complete, and each is read exactly
// as the single fetches read it.

#include "directory/ContentServer.h"
#include "directory/HttpFetch.h"
#include "directory/StreamFetch.h"
#include "fetch_test_support.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace fetchtest;

namespace {

const std::string kAvailabilityPath = "/Wavelark/freechannels/package0.rd";
const std::string kEntryPath = "/Wavelark/freechannels/package0/2.rd";

// What the two callbacks got, in the order they got it.
struct Answers
{
    std::vector<std::string> order;
    QByteArray availability;
    QByteArray entry;
};

Answers FetchBoth(const ContentServer& server,
                  const std::atomic<bool>* cancelAvailability = nullptr,
                  const std::atomic<bool>* cancelEntry = nullptr,
                  const std::function<void()>& gotEntry = {})
{
    Answers answers;
    FetchAvailabilityAndEntry(
        server.RadioCatalogueBase() + "freechannels/package0.rd",
        server.RadioCatalogueBase() + "freechannels/package0", 2, server,
        [&answers](const QByteArray& text) {
            answers.order.push_back("availability");
            answers.availability = text;
        },
        [&answers, &gotEntry](const QByteArray& text) {
            answers.order.push_back("entry");
            answers.entry = text;
            if (gotEntry)
                gotEntry();
        },
        cancelAvailability, cancelEntry);
    return answers;
}

// A content server whose availability answer waits until the client has the stream file's
// answer, and which counts the connections its requests came over.
class HoldingServer
{
public:
    HoldingServer()
    {
        m_http.server().Get(kAvailabilityPath, [this](const httplib::Request& request,
                                                      httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_connections.insert(request.remote_port);
            // Bounded: a client that asks one after the other fails the test, not hangs it.
            m_entryInFlightBeside = m_answered.wait_for(lock, std::chrono::seconds(15),
                                                        [this] { return m_clientGotEntry; });
            response.set_content(std::string(3000, '1'), "text/plain");
        });
        m_http.server().Get(
            kEntryPath, [this](const httplib::Request& request, httplib::Response& response) {
                std::lock_guard lock(m_mutex);
                m_connections.insert(request.remote_port);
                response.set_content("http://radio.example/beta.mp3\r\n", "text/plain");
            });
    }

    // The client has the stream file's answer: the availability may go.
    void ClientGotEntry()
    {
        std::lock_guard lock(m_mutex);
        m_clientGotEntry = true;
        m_answered.notify_all();
    }

    bool Start() { return m_http.Start(); }
    QByteArray Root() const { return QByteArray::fromStdString(m_http.Root()); }
    bool EntryInFlightBeside()
    {
        std::lock_guard lock(m_mutex);
        return m_entryInFlightBeside;
    }
    size_t Connections()
    {
        std::lock_guard lock(m_mutex);
        return m_connections.size();
    }

private:
    LocalHttpServer m_http;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_clientGotEntry = false;
    bool m_entryInFlightBeside = false;
    std::set<int> m_connections;
};

TEST(SideBySideFetchTest, BothRequestsAreOutAtOnceAndEachAnswerIsHandedOverWhenItIsComplete)
{
    NoProxyEnvironment noProxy;
    HoldingServer holding;
    ASSERT_TRUE(holding.Start());
    const ContentServer server(holding.Root(), "3.0");

    const Answers answers =
        FetchBoth(server, nullptr, nullptr, [&holding] { holding.ClientGotEntry(); });

    // The stream file was asked for, answered and handed over while the availability answer
    // was held: both requests were out at once.
    EXPECT_TRUE(holding.EntryInFlightBeside());
    EXPECT_EQ(answers.order, (std::vector<std::string>{"entry", "availability"}));
    EXPECT_EQ(answers.entry, "http://radio.example/beta.mp3\r");
    // Every byte of the availability text, well past a stream file's 1 KiB.
    EXPECT_EQ(answers.availability, QByteArray(3000, '1'));
    // HTTP/1.1 carries one request at a time, so two at once take two connections.
    EXPECT_LE(holding.Connections(), 2u);
}

TEST(SideBySideFetchTest, AnswersAreReadAsTheSingleFetchesReadThem)
{
    struct Case
    {
        const char* name;
        int availabilityStatus;
        std::string availability;
        int entryStatus;
        std::string entry;
        QByteArray expectedAvailability;
        QByteArray expectedEntry;
    };
    const std::vector<Case> cases = {
        {"first line only", 200, "1101", 200, "http://a/b.mp3\r\nsecond line", "1101",
         "http://a/b.mp3\r"},
        {"web page for the stream file", 200, "11", 200, "<!DOCTYPE html><html>", "11", ""},
        {"error status for the stream file", 200, "11", 404, "http://a/b.mp3", "11", ""},
        // The availability text is never tested for a page: every character counts.
        {"error page for the availability", 404, "<!DOCTYPE html>", 200, "http://a/b.mp3",
         "<!DOCTYPE html>", "http://a/b.mp3"},
    };
    NoProxyEnvironment noProxy;
    ScriptedServer scripted;
    ASSERT_TRUE(scripted.Start());
    const ContentServer server(scripted.Root(), "3.0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted.Set(kAvailabilityPath, c.availabilityStatus, c.availability);
        scripted.Set(kEntryPath, c.entryStatus, c.entry);
        const Answers answers = FetchBoth(server);
        EXPECT_EQ(answers.availability, c.expectedAvailability);
        EXPECT_EQ(answers.entry, c.expectedEntry);
        EXPECT_EQ(answers.order.size(), 2u);
    }
}

TEST(SideBySideFetchTest, AnUnreachableServerGivesBothTheEmptyTextAfterItsRetries)
{
    NoProxyEnvironment noProxy;
    const ContentServer server(Address(ClosedPort(), "/"), "3.0");
    const Answers answers = FetchBoth(server);
    EXPECT_EQ(answers.order.size(), 2u);
    EXPECT_TRUE(answers.availability.isEmpty());
    EXPECT_TRUE(answers.entry.isEmpty());
}

TEST(SideBySideFetchTest, ACancelledStreamFileEndsAloneWhileTheAvailabilityIsFetched)
{
    NoProxyEnvironment noProxy;
    ScriptedServer scripted;
    ASSERT_TRUE(scripted.Start());
    scripted.Set(kAvailabilityPath, 200, "111");
    scripted.Set(kEntryPath, ScriptedServer::Answer{200, {}, {}, true}); // trickles
    const ContentServer server(scripted.Root(), "3.0");
    const std::atomic<bool> cancelled{true};

    const Answers answers = FetchBoth(server, nullptr, &cancelled);

    EXPECT_EQ(answers.availability, "111");
    EXPECT_TRUE(answers.entry.isEmpty());
}

} // namespace
