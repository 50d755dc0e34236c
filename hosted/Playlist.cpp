/*
 * Reads the entries of PLS, M3U, ASX and XSPF playlists and passes each address to an
 * EntryCollector, which resolves it against the playlist's own address, checks it with MediaPlayer
 * and hands it to a PlaylistItemSink or reports it refused. ReadItems splits the line-based kinds
 * into numbered lines for LineReader and hands ASX and XSPF to the XML readers; HLS and
 * non-playlists yield nothing. ReadPlaylistItems either fills a capped, deduplicating ItemList or
 * feeds a caller's sink until that sink says it is full. PlaylistLineReader runs the same
 * LineReader on lines that arrive one by one, and for PLS its Finish must be called before any
 * entry reaches the sink.
 */
#include "hosted/Playlist.h"

#include "hosted/MediaPlayer.h"
#include "hosted/PlaylistEntries.h"
#include "hosted/PlaylistText.h"

#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <optional>

using PlaylistText::Body;
using PlaylistText::StartsWithNoCase;

namespace {

// One line of a playlist's body and its number in the file (LF counts lines; a CR alone ends a
// line too, as old Mac files have it).
struct Line
{
    QByteArrayView text;
    int number = 0;
};

// Splits on LF, CR or CRLF, and CRLF counts as one line: "a\r\nb\rc" gives "a", "b" and "c"
// numbered firstLine, +1 and +2. Because the loop runs while start <= size, a trailing line break
// yields a final empty line, and an empty body yields one empty line.
QList<Line> Lines(QByteArrayView body, int firstLine)
{
    QList<Line> lines;
    int number = firstLine;
    qsizetype start = 0;
    while (start <= body.size()) {
        qsizetype end = start;
        while (end < body.size() && body[end] != '\n' && body[end] != '\r')
            ++end;
        lines.append({body.sliced(start, end - start).trimmed(), number});
        if (end < body.size() && body[end] == '\r' && end + 1 < body.size() &&
            body[end + 1] == '\n')
            ++end;
        ++number;
        // After the last line, start lands one past the end, which ends the loop.
        start = end + 1;
    }
    return lines;
}

} // namespace

void PlaylistReading::EntryCollector::Add(const QString& text, int line, const QString& title,
                                          const QString& group)
{
    // Once the sink is full, later entries are neither taken nor reported refused.
    if (Full())
        return;
    const QString trimmed = text.trimmed();
    // Blank entries are dropped silently, not refused.
    if (trimmed.isEmpty())
        return;
    // With nothing to resolve against, an entry is an absolute stream address or nothing:
    // junk is turned away before it is parsed (a list may hold a million junk lines).
    if (!m_base.isValid() && !MediaPlayer::HasStreamScheme(trimmed)) {
        m_sink.Refuse({trimmed, line});
        return;
    }
    QUrl url(trimmed, QUrl::StrictMode);
    // Only a relative address is resolved, and only when the playlist's own address parsed; an
    // absolute entry is kept as written.
    if (url.isValid() && url.isRelative() && m_base.isValid())
        url = m_base.resolved(url);
    // The encoded form goes to CleanStreamAddress; an empty optional, from a URL that did not
    // parse or from that call, leads to a refusal below.
    std::optional<QString> clean =
        url.isValid() ? MediaPlayer::CleanStreamAddress(QString::fromLatin1(url.toEncoded()))
                      : std::nullopt;
    // What came over https does not send the player to plain http, as a redirect may not.
    if (clean && m_secure &&
        MediaPlayer::IsDowngradingRedirect(m_base.toEncoded().constData(),
                                           clean->toLatin1().constData()))
        clean.reset();
    if (!clean) {
        m_sink.Refuse({trimmed, line});
        return;
    }
    // simplified() collapses runs of white space in the title and group to single spaces.
    m_sink.Take({*clean, title.simplified(), group.simplified(), line});
}

// Named, not anonymous: PlaylistLineReader::State holds them.
namespace PlaylistReading {

// The sink behind ReadPlaylistItems: at most `limit` entries, a repeated address once.
class ItemList : public PlaylistItemSink
{
public:
    explicit ItemList(int limit) : m_limit(limit) {}

    void Take(PlaylistItem item) override
    {
        // A repeated address is dropped silently; it is neither added nor refused.
        if (Full() || m_seen.contains(item.address))
            return;
        m_seen.insert(item.address);
        m_result.items.push_back(std::move(item));
    }
    void Refuse(RefusedPlaylistEntry entry) override
    {
        // Refused entries do not count toward the limit.
        m_result.refused.push_back(std::move(entry));
    }
    // With a limit of zero or less the list is full from the start, so nothing is read.
    bool Full() const override { return int(m_result.items.size()) >= m_limit; }

    // Moves the collected items and refusals out to the caller.
    PlaylistItems Take() { return std::move(m_result); }

private:
    int m_limit;
    QSet<QString> m_seen;
    PlaylistItems m_result;
};

} // namespace PlaylistReading

namespace {

using PlaylistReading::EntryCollector;
using PlaylistReading::ItemList;
using PlaylistReading::ReadAsx;
using PlaylistReading::ReadXspf;

QString Decode(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

// The N of a "FileN=" or "TitleN=" line, and where its value starts; nothing for other lines.
std::optional<std::pair<quint32, qsizetype>> NumberedKey(QByteArrayView line, QByteArrayView key)
{
    if (!StartsWithNoCase(line, key))
        return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    // One to nine characters must lie between the key and '=': with key "file", "File12=x" has '='
    // at 6, so N is 12 and the value starts at 7; "File=x" gives nothing.
    if (equals < key.size() + 1 || equals > key.size() + 9)
        return std::nullopt;
    const QByteArrayView number = line.sliced(key.size(), equals - key.size()).trimmed();
    bool ok = false;
    const quint32 n = QByteArray(number.data(), number.size()).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{n, equals + 1};
}

// The value of `attribute="..."` inside an #EXTINF line's attribute list.
QString ExtinfAttribute(QByteArrayView attributes, QByteArrayView attribute)
{
    // The search is case-sensitive and finds the first `name="`; a value with no closing quote
    // gives an empty string.
    const QByteArray key = QByteArray(attribute.data(), attribute.size()) + "=\"";
    const qsizetype at = QByteArray(attributes.data(), attributes.size()).indexOf(key);
    if (at < 0)
        return QString();
    const qsizetype start = at + key.size();
    const qsizetype end = attributes.indexOf('"', start);
    return end < 0 ? QString() : Decode(attributes.sliced(start, end - start));
}

} // namespace

namespace PlaylistReading {

// The lines of a PLS or M3U file, read as they come.
class LineReader
{
public:
    // A negative limit is taken as zero.
    LineReader(PlaylistKind kind, EntryCollector& out, int limit)
        : m_kind(kind), m_out(out), m_limit(size_t(std::max(limit, 0)))
    {
    }

    void Read(QByteArrayView raw, int number)
    {
        const QByteArrayView line = raw.trimmed();
        if (m_kind == PlaylistKind::Pls)
            ReadPls(line, number);
        else
            ReadM3u(line, number);
    }

    // PLS entries reach the collector only here, in ascending N, each with the title of the same
    // N. The maps are cleared, so a second call adds nothing.
    void Finish()
    {
        if (m_kind != PlaylistKind::Pls)
            return;
        for (const auto& [n, address] : m_files) {
            if (m_out.Full())
                break;
            const auto title = m_titles.find(n);
            m_out.Add(Decode(address.first), address.second,
                      title != m_titles.end() ? Decode(title->second) : QString());
        }
        m_files.clear();
        m_titles.clear();
    }

private:
    void ReadPls(QByteArrayView line, int number)
    {
        // FileN=address; entries in the order of N, the first of a repeated N wins.
        if (const auto file = NumberedKey(line, "file")) {
            // emplace leaves an existing key alone, so the first FileN line for a given N is kept.
            m_files.emplace(file->first,
                            std::pair{line.sliced(file->second).toByteArray(), number});
            // Only the lowest numbers can be among the entries kept.
            if (m_files.size() > m_limit * 2)
                m_files.erase(std::prev(m_files.end()));
        } else if (const auto title = NumberedKey(line, "title")) {
            m_titles.emplace(title->first, line.sliced(title->second).toByteArray());
            // Titles are capped the same way, keeping the lowest numbers.
            if (m_titles.size() > m_limit * 2)
                m_titles.erase(std::prev(m_titles.end()));
        }
    }

    void ReadM3u(QByteArrayView line, int number)
    {
        // "#EXTINF:-1 group-title="Jazz",Station name" names the address on the next line.
        if (m_out.Full())
            return;
        // The prefix is matched without regard to case, and sliced(8) skips it.
        if (StartsWithNoCase(line, "#EXTINF:")) {
            const QByteArrayView info = line.sliced(8);
            // The title follows the first comma outside the quoted attribute values.
            bool quoted = false;
            qsizetype comma = -1;
            // `-1 group-title="Rock, Pop",Radio X` finds the comma after the closing quote, giving
            // title "Radio X" and group "Rock, Pop".
            for (qsizetype i = 0; i < info.size() && comma < 0; ++i) {
                if (info[i] == '"')
                    quoted = !quoted;
                else if (info[i] == ',' && !quoted)
                    comma = i;
            }
            // With no comma the title is empty, and the whole info is searched for the group.
            m_title = comma < 0 ? QString() : Decode(info.sliced(comma + 1));
            m_group = ExtinfAttribute(comma < 0 ? info : info.first(comma), "group-title");
            return;
        }
        // Other comment lines such as #EXTM3U are skipped and leave the pending title in place; an
        // address line uses up the pending title and group.
        if (!line.isEmpty() && !line.startsWith('#')) {
            m_out.Add(Decode(line), number, m_title, m_group);
            m_title.clear();
            m_group.clear();
        }
    }

    PlaylistKind m_kind;
    EntryCollector& m_out;
    size_t m_limit;
    QString m_title;
    QString m_group;
    // N maps to the raw value and the line it was read on.
    std::map<quint32, std::pair<QByteArray, int>> m_files;
    std::map<quint32, QByteArray> m_titles;
};

} // namespace PlaylistReading

namespace {

using PlaylistReading::LineReader;

void ReadItems(PlaylistKind kind, const QByteArray& content, EntryCollector& out, int plsLimit)
{
    const QByteArrayView body = Body(content);
    // Body() drops a byte-order mark and leading white space; lines keep their numbers.
    const int firstLine = 1 + int(std::count(content.constData(), body.data(), '\n'));
    switch (kind) {
    case PlaylistKind::Pls:
    case PlaylistKind::M3u: {
        LineReader reader(kind, out, plsLimit);
        for (const Line& line : Lines(body, firstLine)) {
            // Reading stops as soon as the sink is full, even partway through the file.
            if (out.Full())
                break;
            reader.Read(line.text, line.number);
        }
        // Needed for PLS, whose entries are only held until now.
        reader.Finish();
        break;
    }
    case PlaylistKind::Asx:
        ReadAsx(body, out);
        break;
    case PlaylistKind::Xspf: {
        // The XML reader gets its own copy of the body.
        QXmlStreamReader xml(QByteArray(body.data(), body.size()));
        ReadXspf(xml, firstLine, out);
        break;
    }
    case PlaylistKind::Hls:
    case PlaylistKind::NotAPlaylist:
        break;
    }
}

} // namespace

PlaylistItems ReadPlaylistItems(PlaylistKind kind, const QByteArray& content,
                                const QString& playlistAddress, int maxEntries)
{
    // maxEntries caps the list, and it also sizes the PLS window in LineReader.
    ItemList list(maxEntries);
    EntryCollector out(playlistAddress, list);
    ReadItems(kind, content, out, maxEntries);
    return list.Take();
}

void ReadPlaylistItems(PlaylistKind kind, const QByteArray& content, const QString& playlistAddress,
                       PlaylistItemSink& sink)
{
    EntryCollector out(playlistAddress, sink);
    // With no cap of its own, only the sink's Full() ends reading early; the PLS maps then keep
    // every number.
    ReadItems(kind, content, out, std::numeric_limits<int>::max());
}

// out is declared before reader, so it is built first and outlives reader, which holds a reference
// to it.
struct PlaylistLineReader::State
{
    State(PlaylistKind kind, const QString& playlistAddress, PlaylistItemSink& sink, int maxEntries)
        : out(playlistAddress, sink), reader(kind, out, maxEntries)
    {
    }
    EntryCollector out;
    LineReader reader;
};

PlaylistLineReader::PlaylistLineReader(PlaylistKind kind, const QString& playlistAddress,
                                       PlaylistItemSink& sink, int maxEntries)
    : m_state(std::make_unique<State>(kind, playlistAddress, sink, maxEntries))
{
}

PlaylistLineReader::~PlaylistLineReader() = default;

// number is the caller's line number; the line is trimmed inside.
void PlaylistLineReader::Read(QByteArrayView line, int number)
{
    m_state->reader.Read(line, number);
}

// For PLS, the entries go to the sink only here.
void PlaylistLineReader::Finish()
{
    m_state->reader.Finish();
}

// Reads straight from the device; firstLine shifts the reader's line numbers to the file's.
std::optional<PlaylistStop> ReadXspfItems(QIODevice& device, int firstLine,
                                          const QString& playlistAddress, PlaylistItemSink& sink)
{
    EntryCollector out(playlistAddress, sink);
    QXmlStreamReader xml(&device);
    return ReadXspf(xml, firstLine, out);
}

// Keeps only the addresses, dropping titles, groups and refusals.
QStringList PlaylistEntries(PlaylistKind kind, const QByteArray& content,
                            const QString& playlistAddress)
{
    QStringList entries;
    for (const PlaylistItem& item :
         ReadPlaylistItems(kind, content, playlistAddress, kMaxPlaylistEntries).items)
        entries.append(item.address);
    return entries;
}

Playlist ReadPlaylist(const QByteArray& contentType, const QByteArray& content,
                      const QString& playlistAddress)
{
    Playlist playlist;
    playlist.kind = DetectPlaylist(contentType, content);
    playlist.entries = PlaylistEntries(playlist.kind, content, playlistAddress);
    return playlist;
}
