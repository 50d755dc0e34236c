// The recorder's writer thread: it picks the feed of the stream to keep, splits files where the
// title changes (at an Ogg page when the title comes late), and writes, tags and closes them.

#include "app/AtomicFile.h"
#include "hosted/RecordingNames.h"
#include "hosted/StreamRecorderParts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tstring.h>
#include <unistd.h>

using namespace streamrecorder;

namespace {

// Builds the TagLib string from UTF-8 bytes so that titles outside Latin-1 keep their characters
// in the tag.
TagLib::String TagText(const QString& text)
{
    return TagLib::String(text.toUtf8().toStdString(), TagLib::String::UTF8);
}

} // namespace

// Runs until quit is set and the queue is empty. Each pass swaps the whole queue out under the
// lock, so pushing threads wait only for the swap, then handles the items without the lock.
void StreamRecorder::Writer::Run()
{
    for (;;) {
        std::deque<Item> batch;
        bool overflow = false;
        {
            std::unique_lock lock(m_tap.mutex);
            m_tap.wake.wait(
                lock, [this] { return m_tap.quit || m_tap.overflow || !m_tap.items.empty(); });
            batch.swap(m_tap.items);
            // The swapped batch now holds every queued byte, so the bound applies afresh to what
            // arrives while this batch is written.
            m_tap.queuedBytes = 0;
            // Overflow is taken and cleared here, but it only ends the recording after the batch
            // is handled, so what was queued before the dropped data still reaches the disk.
            overflow = std::exchange(m_tap.overflow, false);
            // A quit with items still queued keeps looping until they are handled; the last file
            // is closed only after that.
            if (m_tap.quit && batch.empty()) {
                CloseFile();
                return;
            }
        }
        quint64 flushes = 0;
        // Flush markers are only counted here, so a flush is reported done after every item queued
        // before it in the batch has been handled.
        for (Item& item : batch) {
            if (item.kind == Item::Flush)
                ++flushes;
            else
                Handle(item);
        }
        // Only while recording, so a recording that already ended is not failed twice.
        if (overflow && m_recording)
            Fail(QStringLiteral("the disk cannot keep up with the stream"));
        if (flushes) {
            {
                const std::lock_guard lock(m_tap.mutex);
                m_tap.flushDone += flushes;
            }
            m_tap.flushed.notify_all();
        }
    }
}

void StreamRecorder::Writer::Handle(Item& item)
{
    switch (item.kind) {
    case Item::NewStream:
        // A reconnect may bring another stream type and new feed numbers, so all feed state
        // resets. The folder, channel and file title stay, so the recording goes on in a new file
        // under the same title.
        CloseFile();
        m_feeds.clear();
        m_chosen = 0;
        m_extension.clear();
        m_ogg = OggPages();
        m_inBandTitle.clear();
        m_pendingSplit = false;
        break;
    case Item::Start:
        m_recording = true;
        m_folder = item.folder;
        m_channel = item.channel;
        // When a Shoutcast feed is already chosen, the in-band title seen so far names the file,
        // since the player's announcement arrives late. Otherwise the title passed to Start is
        // used.
        m_fileTitle = ChosenKind() == FeedKind::Icy ? m_inBandTitle : item.text;
        m_pendingSplit = false;
        break;
    case Item::Stop:
        CloseFile();
        m_recording = false;
        break;
    case Item::Title:
        OnTitle(item);
        break;
    case Item::Data:
        OnData(item);
        break;
    case Item::Flush:
        break;
    }
}

// Returns nullopt while no feed has been chosen (m_chosen is 0).
std::optional<FeedKind> StreamRecorder::Writer::ChosenKind() const
{
    const auto found = m_feeds.find(m_chosen);
    return found == m_feeds.end() ? std::nullopt : std::optional(found->kind);
}

void StreamRecorder::Writer::OnTitle(const Item& item)
{
    // Records the feed's kind even before any data chooses a feed, so ChosenKind can report Icy
    // later. Once a feed is chosen, titles from other feeds are ignored.
    if (item.feed != 0) {
        // Shoutcast metadata, exactly where it sat in the stream.
        m_feeds[item.feed].kind = item.feedKind;
        if (m_chosen != 0 && m_chosen != item.feed)
            return;
        m_inBandTitle = item.text;
        SplitAt(item.text, false);
        return;
    }
    // The player's announcement, some time after the bytes: only for streams whose bytes
    // carry no Shoutcast titles where they are taken.
    if (ChosenKind() == FeedKind::Icy)
        return;
    // Ogg bytes cannot be cut anywhere, so for Ogg the split waits for the next page. Other types
    // split at once.
    SplitAt(item.text, IsOgg());
}

void StreamRecorder::Writer::SplitAt(const QString& title, bool atNextPage)
{
    // A repeated announcement of the same title makes no new file.
    if (!m_recording || title == m_fileTitle)
        return;
    if (atNextPage) {
        m_pendingSplit = true;
        m_pendingTitle = title;
        return;
    }
    // The file is closed before m_fileTitle changes because CloseFile tags an MP3 with
    // m_fileTitle, so the closed file keeps its own title. The next Take opens a new file named
    // after the new one.
    CloseFile();
    m_fileTitle = title;
}

bool StreamRecorder::Writer::IsOgg() const
{
    return m_extension == QLatin1String("ogg") || m_extension == QLatin1String("opus");
}

void StreamRecorder::Writer::OnData(const Item& item)
{
    // Until a feed is chosen, each feed's bytes are gathered separately. The first feed whose
    // gathered bytes StreamExtension recognises wins, and its gathered bytes start the file, so
    // nothing before the choice is lost.
    if (m_chosen == 0) {
        Feed& feed = m_feeds[item.feed];
        feed.kind = item.feedKind;
        if (feed.rejected)
            return;
        feed.sniffed += item.bytes;
        const QString extension = StreamExtension(feed.sniffed);
        if (extension.isEmpty()) {
            // For example, a feed still unrecognised after 16385 bytes (more than kTypeSniffBytes)
            // is rejected for the rest of this stream, and its buffer is freed.
            if (feed.sniffed.size() > kTypeSniffBytes) {
                qCInfo(lcRecorder) << "not a stream type that can be recorded";
                feed.rejected = true;
                feed.sniffed.clear();
            }
            return;
        }
        m_chosen = item.feed;
        m_extension = extension;
        const QByteArray first = std::exchange(feed.sniffed, QByteArray());
        Take(first);
        return;
    }
    if (item.feed == m_chosen)
        Take(item.bytes);
}

// Non-Ogg bytes are written as they come, and a file is opened on first use. Ogg bytes go through
// the page parser even while not recording, so its header state stays current for a file begun
// later.
void StreamRecorder::Writer::Take(const QByteArray& bytes)
{
    if (!IsOgg()) {
        if (m_recording && OpenFile())
            Write(bytes);
        return;
    }
    QList<OggPages::Page> pages;
    m_ogg.Feed(bytes, pages);
    for (const OggPages::Page& page : pages)
        TakeOggPage(page);
}

void StreamRecorder::Writer::TakeOggPage(const OggPages::Page& page)
{
    if (!m_recording)
        return;
    // The pending title is applied here, so a split that waits for a page can also land on a chain
    // start.
    if (page.beginsChain) {
        // A new chain carries its own headers: a file may begin right here.
        CloseFile();
        if (m_pendingSplit)
            m_fileTitle = m_pendingTitle;
        m_pendingSplit = false;
        if (OpenFile())
            Write(page.bytes);
        return;
    }
    // Header pages go only into a file already open. A file opened later gets them all at once
    // from m_ogg.Headers().
    if (page.header) {
        if (m_fd >= 0)
            Write(page.bytes);
        return;
    }
    // The split waits until the headers are complete, because the new file must start with them.
    if (m_pendingSplit && m_ogg.HeadersComplete()) {
        CloseFile();
        m_fileTitle = m_pendingTitle;
        m_pendingSplit = false;
    }
    if (m_fd < 0) {
        // A file begun mid-stream starts with the stream's headers, or not at all.
        if (!m_ogg.HeadersComplete() || !OpenFile() || !Write(m_ogg.Headers()))
            return;
    }
    Write(page.bytes);
}

// Creates the folder and names the file by the current time and the title, or the channel when
// there is no title. O_EXCL means an existing file is never written over.
bool StreamRecorder::Writer::OpenFile()
{
    if (m_fd >= 0)
        return true;
    if (!QDir().mkpath(m_folder)) {
        Fail(QStringLiteral("the folder %1 cannot be made").arg(m_folder));
        return false;
    }
    const QString name = RecordingFileName(
        QDateTime::currentDateTime(), m_fileTitle.isEmpty() ? m_channel : m_fileTitle, m_extension);
    // The stem is the name without ".<extension>". If "<stem>.mp3" exists, the next attempts are
    // "<stem> (2).mp3" up to "<stem> (20).mp3".
    const QString stem = name.left(name.size() - m_extension.size() - 1);
    for (int attempt = 1; attempt <= 20 && m_fd < 0; ++attempt) {
        m_path = QDir(m_folder).filePath(
            attempt == 1 ? name
                         : QStringLiteral("%1 (%2).%3").arg(stem).arg(attempt).arg(m_extension));
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Only a name clash tries the next name. Any other error ends the recording at once.
        if (m_fd < 0 && errno != EEXIST) {
            Fail(QStringLiteral("%1 cannot be written: %2")
                     .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    if (m_fd < 0) {
        Fail(QStringLiteral("no free file name in %1").arg(m_folder));
        return false;
    }
    // Counts bytes from zero for the new file; CloseFile and Write rely on this count.
    m_written = 0;
    qCInfo(lcRecorder) << "recording to" << m_path;
    return true;
}

bool StreamRecorder::Writer::Write(const QByteArray& bytes)
{
    if (m_fd < 0)
        return false;
    if (WriteAll(m_fd, bytes.constData(), bytes.size())) {
        m_written += bytes.size();
        return true;
    }
    // errno is read before ftruncate, which may change it.
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    // The file keeps only whole pieces of what was taken.
    [[maybe_unused]] const int cut = ::ftruncate(m_fd, m_written);
    Fail(QStringLiteral("%1 cannot be written: %2").arg(m_path, reason));
    return false;
}

void StreamRecorder::Writer::CloseFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    const QString path = m_path;
    // A file that received nothing, such as one opened just before a split, is removed instead of
    // reported.
    if (m_written == 0) {
        QFile::remove(path);
        return;
    }
    if (m_extension == QLatin1String("mp3"))
        TagMp3(path);
    qCInfo(lcRecorder) << "finished" << path;
    // FileFinished is emitted on the recorder's thread. Nothing is posted once the recorder has
    // let go of the tap.
    m_tap.Post([path](StreamRecorder& recorder) { Q_EMIT recorder.FileFinished(path); });
}

// Adds an ID3v2 tag to a closed MP3 file: the tagged copy replaces it only when complete,
// so a full disk leaves the untagged file whole.
void StreamRecorder::Writer::TagMp3(const QString& path)
{
    // The hidden copy sits in the same folder, so the rename below stays on one file system and
    // replaces the file in one step.
    const QString copy = QFileInfo(path).dir().filePath(
        QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".tagging"));
    const QByteArray copyName = QFile::encodeName(copy);
    bool done = false;
    {
        const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // A copy left by an earlier attempt makes O_EXCL fail and this tag is skipped; the unlink
        // below removes that copy so a later attempt can work.
        const int out = ::open(copyName.constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        bool copied = in >= 0 && out >= 0;
        char buffer[64 * 1024];
        while (copied) {
            const ssize_t got = ::read(in, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                copied = got == 0;
                break;
            }
            copied = WriteAll(out, buffer, got);
        }
        if (in >= 0)
            ::close(in);
        // A failing close counts as a failed copy, since a write error may only show at close.
        if (out >= 0)
            copied = ::close(out) == 0 && copied;
        if (copied) {
            // The title is split into artist and title; without a title part the channel is used
            // as the title, and the channel is always the album.
            const auto [artist, title] = SplitArtistAndTitle(m_fileTitle);
            // false: TagLib reads no audio properties, only what tagging needs.
            TagLib::MPEG::File file(copyName.constData(), false);
            if (file.isValid()) {
                TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
                tag->setArtist(TagText(artist));
                tag->setTitle(TagText(title.isEmpty() ? m_channel : title));
                tag->setAlbum(TagText(m_channel));
                done = file.save(TagLib::MPEG::File::ID3v2);
            }
        }
    }
    // The tagged copy replaces the original only after the save succeeded.
    if (done)
        done = ::rename(copyName.constData(), QFile::encodeName(path).constData()) == 0;
    // On any failure the copy is removed and the untagged file stays as written.
    if (!done) {
        ::unlink(copyName.constData());
        qCWarning(lcRecorder) << "could not tag" << path;
    }
}

// The file is closed in every case, but only the first failure of a recording clears m_recording
// and reaches OnFailed on the recorder's thread.
void StreamRecorder::Writer::Fail(const QString& reason)
{
    qCWarning(lcRecorder).noquote() << "recording ended:" << reason;
    CloseFile();
    if (!m_recording)
        return;
    m_recording = false;
    m_tap.Post([reason](StreamRecorder& recorder) { recorder.OnFailed(reason); });
}
