/*
 * Builds the addresses of a package's availability text and numbered stream files, fetches them
 * with the entry fetch settings, and cuts a stream file's answer down to its first line, or to the
 * empty text for an answer outside 2xx or a web page. ResolvePackage sets the folder first.
 * TakeAvailabilityAddress then removes its trailing slash for good, and EntryAddress adds one
 * back. FetchAvailabilityAndEntry runs both fetches at once and sends each answer to its own
 * callback by request index.
 */
#include "directory/StreamFetch.h"

#include "directory/ContentServer.h"
#include "directory/HttpFetch.h"

#include <vector>

namespace {

// The server's own error page, served in place of a missing entry, starts like this.
constexpr char kWebPagePrefix[] = "<!DOCTYP";

// The text of a fetch, or the empty text for an internet error.
FetchResult Fetch(const QByteArray& address, const ContentServer& server,
                  const std::atomic<bool>* cancel, int keptBytes = kFetchKeptBytes)
{
    FetchLimits limits;
    limits.cancel = cancel;
    limits.keptBytes = keptBytes;
    FetchResult result = HttpFetch(address, server.UserAgent(), kEntryFetchSettings, limits);
    // Clearing here makes the empty text the single sign of an internet error for every caller,
    // whatever a failed result carries.
    if (!result.ok)
        result.text.clear();
    return result;
}

QByteArray EntryAddress(const QByteArray& packageFolderAddress, int n)
{
    // With the folder "B/freechannels/package0" (as TakeAvailabilityAddress leaves it) and n = 7,
    // this gives "B/freechannels/package0/7.rd".
    return packageFolderAddress + '/' + QByteArray::number(n) + ".rd";
}

} // namespace

QByteArray EntryLine(QByteArray text)
{
    // Only LF ends the line, so for "a", CR, LF, "b" the result is "a" followed by CR. Text
    // without any LF is kept whole. The prefix test looks only at the line that remains after the
    // cut.
    const qsizetype lineEnd = text.indexOf('\n');
    if (lineEnd >= 0)
        text.truncate(lineEnd);
    if (text.startsWith(kWebPagePrefix))
        text.clear();
    return text;
}

namespace {

// A stream file's answer as FetchEntryText gives it.
QByteArray EntryOf(const FetchResult& result)
{
    // Any server's error page is not the file, whatever it starts with (the vendor's own is
    // also told by its first bytes).
    if (result.status < 200 || result.status > 299)
        return QByteArray();
    // A failed fetch has status 0, so it already returned empty above; only a 2xx answer reaches
    // the line cut.
    return EntryLine(result.text);
}

} // namespace

void ResolvePackage(Catalogue& catalogue, const ContentServer& server)
{
    catalogue.PackageName = kDefaultPackageName;
    catalogue.PackageFolderAddress =
        server.RadioCatalogueBase() + "freechannels" + '/' + catalogue.PackageName + '/';
}

QByteArray TakeAvailabilityAddress(Catalogue& catalogue)
{
    QByteArray& folder = catalogue.PackageFolderAddress;
    if (folder.isEmpty())
        return QByteArray();
    // Only one trailing separator is dropped, and the catalogue keeps the shorter address, which
    // EntryAddress needs to avoid a doubled slash. For example, "B/freechannels/package0/" becomes
    // "B/freechannels/package0", and the result is "B/freechannels/package0.rd".
    if (folder.endsWith('/') || folder.endsWith('\\'))
        folder.chop(1);
    return folder + ".rd";
}

QByteArray FetchAvailability(const QByteArray& address, const ContentServer& server,
                             const std::atomic<bool>* cancel)
{
    // The 1 MiB limit replaces the 1 KiB default, and neither the line cut nor the status check
    // applies here.
    return Fetch(address, server, cancel, kAvailabilityKeptBytes).text;
}

QByteArray FetchEntryText(const QByteArray& packageFolderAddress, const ContentServer& server,
                          int n, const std::atomic<bool>* cancel)
{
    return EntryOf(Fetch(EntryAddress(packageFolderAddress, n), server, cancel));
}

void FetchAvailabilityAndEntry(const QByteArray& availabilityAddress,
                               const QByteArray& packageFolderAddress, int n,
                               const ContentServer& server,
                               const std::function<void(const QByteArray&)>& availability,
                               const std::function<void(const QByteArray&)>& entry,
                               const std::atomic<bool>* cancelAvailability,
                               const std::atomic<bool>* cancelEntry)
{
    // Index 0 is the availability text and index 1 the stream file; the callback below routes each
    // answer by that index.
    std::vector<SideBySideRequest> requests(2);
    requests[0].address = availabilityAddress;
    requests[0].limits.keptBytes = kAvailabilityKeptBytes;
    requests[0].limits.cancel = cancelAvailability;
    requests[1].address = EntryAddress(packageFolderAddress, n);
    requests[1].limits.cancel = cancelEntry;
    FetchSideBySide(requests, server.UserAgent(), kEntryFetchSettings,
                    [&](size_t index, FetchResult result) {
                        if (!result.ok)
                            result.text.clear();
                        if (index == 0)
                            availability(result.text);
                        else
                            entry(EntryOf(result));
                    });
}
