#pragma once

// The recorder's parts that two files share: the queue between GStreamer's streaming threads
// and the writer thread, and the writer, which keeps the files.

#include "hosted/OggPages.h"
#include "hosted/StreamRecorder.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <gst/gst.h>
#include <mutex>
#include <optional>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcRecorder)

// Named, not anonymous: the shared state below holds these types.
namespace streamrecorder {

constexpr qsizetype kTypeSniffBytes = 16 * 1024;

// Where a piece of the stream was taken: the HTTP source itself, or a demuxer that took
// Shoutcast metadata (icydemux) or HLS playlists (hlsdemux) out of it.
enum class FeedKind { Source, Icy, Hls };

struct Item
{
    enum Kind { Data, Title, NewStream, Start, Stop, Flush };
    Kind kind = Data;
    QByteArray bytes;
    QString text;
    QString folder;
    QString channel;
    quint64 feed = 0; // 0: the player's own title announcement
    FeedKind feedKind = FeedKind::Source;
};

} // namespace streamrecorder

// Shared by the recorder, its writer thread and GStreamer's streaming threads, which hold their
// own references through the probes and signal handlers.
struct StreamRecorder::Tap
{
    using Item = streamrecorder::Item;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable flushed;
    std::deque<Item> items;    // guarded by mutex
    qsizetype queuedBytes = 0; // guarded by mutex
    bool overflow = false;     // guarded by mutex
    bool quit = false;         // guarded by mutex
    quint64 flushAsked = 0;    // guarded by mutex
    quint64 flushDone = 0;     // guarded by mutex
    std::atomic<quint64> nextFeed{1};

    std::mutex ownerMutex;
    StreamRecorder* owner = nullptr; // guarded by ownerMutex

    std::thread thread;
    GstElement* playbin = nullptr;
    gulong sourceHandler = 0;
    gulong elementHandler = 0;

    // Any thread. Data beyond the bound is dropped and ends the recording.
    void Push(Item item)
    {
        {
            const std::lock_guard lock(mutex);
            if (quit)
                return;
            if (item.kind == Item::Data) {
                if (queuedBytes + item.bytes.size() > kMaxQueuedBytes) {
                    overflow = true;
                    wake.notify_one();
                    return;
                }
                queuedBytes += item.bytes.size();
            }
            items.push_back(std::move(item));
        }
        wake.notify_one();
    }

    template <typename F> void Post(F call)
    {
        const std::lock_guard lock(ownerMutex);
        if (!owner)
            return;
        StreamRecorder* target = owner;
        QMetaObject::invokeMethod(
            target, [target, call] { call(*target); }, Qt::QueuedConnection);
    }
};

// The writer thread's own state: which feed of the stream is recorded, the open file.
struct StreamRecorder::Writer
{
    using FeedKind = streamrecorder::FeedKind;
    using Item = streamrecorder::Item;

    explicit Writer(Tap& tap) : m_tap(tap) {}
    void Run();

private:
    struct Feed
    {
        FeedKind kind = FeedKind::Source;
        QByteArray sniffed;
        bool rejected = false;
    };

    void Handle(Item& item);
    std::optional<FeedKind> ChosenKind() const;
    void OnTitle(const Item& item);
    void SplitAt(const QString& title, bool atNextPage);
    bool IsOgg() const;
    void OnData(const Item& item);
    void Take(const QByteArray& bytes);
    void TakeOggPage(const OggPages::Page& page);
    bool OpenFile();
    bool Write(const QByteArray& bytes);
    void CloseFile();
    // Adds an ID3v2 tag to a closed MP3 file: the tagged copy replaces it only when complete,
    // so a full disk leaves the untagged file whole.
    void TagMp3(const QString& path);
    void Fail(const QString& reason);

    Tap& m_tap;
    bool m_recording = false;
    QString m_folder;
    QString m_channel;
    QString m_fileTitle;
    QString m_inBandTitle;
    bool m_pendingSplit = false;
    QString m_pendingTitle;
    QHash<quint64, Feed> m_feeds;
    quint64 m_chosen = 0;
    QString m_extension;
    OggPages m_ogg;
    int m_fd = -1;
    QString m_path;
    qint64 m_written = 0;
};
