#pragma once

#include "hosted/Playlist.h"

#include <QByteArrayView>
#include <QString>
#include <QUrl>
#include <optional>

class QXmlStreamReader;

// What the playlist readers share: the entry collector every kind of list hands its addresses
// to, and the XML kinds' readers, which live apart from the line-based ones.
// Named, not anonymous: PlaylistLineReader::State holds the collector.
namespace PlaylistReading {

// Resolves and checks each entry's address and hands it on.
class EntryCollector
{
public:
    EntryCollector(const QString& playlistAddress, PlaylistItemSink& sink)
        : m_base(playlistAddress.trimmed(), QUrl::StrictMode),
          m_secure(m_base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0),
          m_sink(sink)
    {
    }

    bool Full() const { return m_sink.Full(); }

    // Adds the entry at `text` (read on `line`) when it is an address the player takes, else
    // reports it refused.
    void Add(const QString& text, int line, const QString& title = QString(),
             const QString& group = QString());

private:
    QUrl m_base;
    bool m_secure;
    PlaylistItemSink& m_sink;
};

// ASX files in the wild are rarely well-formed XML (upper-case tags, unquoted attributes, bare
// ampersands), so they are scanned tag by tag: the href of every <ref> and <entryref>.
void ReadAsx(QByteArrayView body, EntryCollector& out);

// XSPF is XML proper: the <location> and <title> of every <track>; an early end and why.
std::optional<PlaylistStop> ReadXspf(QXmlStreamReader& xml, int firstLine, EntryCollector& out);

} // namespace PlaylistReading
