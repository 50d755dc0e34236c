/*
 * Reads the XML playlist kinds. ASX is scanned byte by byte as loose tags, taking the first href
 * of each ref or entryref tag. XSPF goes through QXmlStreamReader, which tracks element depth to
 * gather the location and title of each outermost track, and returns a PlaylistStop when it meets
 * a DTD, excessive nesting or malformed XML. Both readers hand addresses to the EntryCollector and
 * stop once it reports full.
 */
#include "hosted/PlaylistEntries.h"

#include <QXmlStreamReader>
#include <algorithm>

namespace {

QString DecodeEntities(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // &amp; is replaced last, so "&amp;lt;" becomes "&lt;" rather than "<". Numeric character
    // references are left as they are.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

} // namespace

namespace PlaylistReading {

void ReadAsx(QByteArrayView body, EntryCollector& out)
{
    qsizetype at = 0;
    // Lines are counted on from the last tag, never again from the start.
    qsizetype countedTo = 0;
    int line = 1;
    // Counts newlines only between the last offset asked for and this one, so the offsets passed
    // must not decrease; the whole scan then counts each byte once.
    const auto lineOf = [&](qsizetype offset) {
        offset = std::min(offset, body.size());
        line += int(std::count(body.begin() + countedTo, body.begin() + offset, '\n'));
        countedTo = offset;
        return line;
    };
    while (!out.Full()) {
        at = body.indexOf('<', at);
        if (at < 0)
            break;
        // Skips '<'. A closing tag such as "</ref>" then has an empty name, because '/' is not a
        // name byte, so it is skipped.
        ++at;
        qsizetype nameEnd = at;
        while (nameEnd < body.size() && IsNameByte(body[nameEnd]))
            ++nameEnd;
        const QByteArrayView name = body.sliced(at, nameEnd - at);
        const qsizetype tagEnd = body.indexOf('>', nameEnd);
        const QByteArrayView tag =
            body.sliced(nameEnd, (tagEnd < 0 ? body.size() : tagEnd) - nameEnd);
        // With no '>', the rest of the body is this tag's text, and the next search from the end
        // finds nothing.
        at = tagEnd < 0 ? body.size() : tagEnd;
        if (name.compare("ref", Qt::CaseInsensitive) != 0 &&
            name.compare("entryref", Qt::CaseInsensitive) != 0)
            continue;
        // Attributes: name = "value" | 'value' | value.
        qsizetype i = 0;
        // Each pass skips to the next name, reads it and, when '=' follows, reads its value; a
        // name without '=' is passed over.
        while (i < tag.size()) {
            while (i < tag.size() && !IsNameByte(tag[i]))
                ++i;
            const qsizetype attributeStart = i;
            while (i < tag.size() && IsNameByte(tag[i]))
                ++i;
            const QByteArrayView attribute = tag.sliced(attributeStart, i - attributeStart);
            while (i < tag.size() &&
                   (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n'))
                ++i;
            if (i >= tag.size() || tag[i] != '=')
                continue;
            ++i;
            while (i < tag.size() &&
                   (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n'))
                ++i;
            qsizetype valueStart = i;
            qsizetype valueEnd = i;
            // A quoted value runs to the matching quote, or to the tag's end if that quote is
            // missing.
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i];
                valueStart = i + 1;
                valueEnd = tag.indexOf(quote, valueStart);
                if (valueEnd < 0)
                    valueEnd = tag.size();
                i = std::min(tag.size(), valueEnd + 1);
            } else {
                while (valueEnd < tag.size() && tag[valueEnd] != ' ' && tag[valueEnd] != '\t' &&
                       tag[valueEnd] != '\r' && tag[valueEnd] != '\n')
                    ++valueEnd;
                i = valueEnd;
                // <ref href=http://host/x/> ends the tag, not the address.
                if (valueEnd == tag.size() && valueEnd > valueStart && tag[valueEnd - 1] == '/')
                    --valueEnd;
            }
            // The first href in the tag is taken and the rest of the tag ignored. Its line is the
            // line of the tag's closing '>'.
            if (attribute.compare("href", Qt::CaseInsensitive) == 0) {
                out.Add(DecodeEntities(
                            QString::fromUtf8(tag.sliced(valueStart, valueEnd - valueStart))),
                        lineOf(at));
                break;
            }
        }
    }
}

// Their text is gathered here rather than by readElementText, which would follow child elements
// however deep.
std::optional<PlaylistStop> ReadXspf(QXmlStreamReader& xml, int firstLine, EntryCollector& out)
{
    // lineNumber() counts from 1 within the text the reader gets; firstLine shifts that to the
    // file's numbering.
    const auto lineNow = [&] { return firstLine - 1 + int(xml.lineNumber()); };
    enum class Field { None, Location, Title };
    // depth counts open elements. trackDepth counts nested tracks, so only the outermost track's
    // end adds an entry.
    int depth = 0;
    int trackDepth = 0;
    Field field = Field::None;
    // Text is kept only from character tokens at exactly fieldDepth, so the text of elements
    // nested inside a location or title is ignored.
    int fieldDepth = 0;
    QString text;
    QString location;
    QString title;
    int line = 0;
    while (!xml.atEnd() && !out.Full()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Real XSPF files declare no entities; one that does is not read on.
        if (token == QXmlStreamReader::DTD)
            return PlaylistStop{lineNow(), QStringLiteral("declares a DTD")};
        if (token == QXmlStreamReader::StartElement) {
            // The reader keeps every open element: a file nested a million deep must end early.
            if (++depth > kMaxXspfDepth)
                return PlaylistStop{
                    lineNow(), QStringLiteral("elements nested deeper than %1").arg(kMaxXspfDepth)};
            // Inside a field, nested starts still raise depth but are otherwise ignored.
            if (field != Field::None)
                continue;
            if (xml.name() == QLatin1String("track")) {
                // Only the outermost track resets what was gathered.
                if (++trackDepth == 1) {
                    location.clear();
                    title.clear();
                }
            } else if (trackDepth > 0 && (xml.name() == QLatin1String("location") ||
                                          xml.name() == QLatin1String("title"))) {
                field = xml.name() == QLatin1String("location") ? Field::Location : Field::Title;
                fieldDepth = depth;
                text.clear();
                // An entry's line is the line where its location element starts.
                if (field == Field::Location)
                    line = lineNow();
            }
        } else if ((token == QXmlStreamReader::Characters ||
                    token == QXmlStreamReader::EntityReference) &&
                   field != Field::None && depth == fieldDepth) {
            // Enough to tell an address the player takes from one far too long for it.
            if (text.size() <= kMaxPlaylistBytes)
                text += xml.text().left(kMaxPlaylistBytes + 1 - text.size());
        } else if (token == QXmlStreamReader::EndElement) {
            // The last title in a track wins, but the first non-empty location is kept.
            if (field != Field::None && depth == fieldDepth) {
                if (field == Field::Title)
                    title = text;
                else if (location.isEmpty())
                    location = text;
                field = Field::None;
            } else if (field == Field::None && xml.name() == QLatin1String("track") &&
                       trackDepth > 0 && --trackDepth == 0 && !location.isEmpty()) {
                out.Add(location, line, title);
            }
            // depth drops on every end tag, field or not.
            --depth;
        }
    }
    // Stopping because the sink is full is not an error and returns nothing.
    if (xml.hasError())
        return PlaylistStop{lineNow(), QStringLiteral("not well-formed XML: ") + xml.errorString()};
    return std::nullopt;
}

} // namespace PlaylistReading
