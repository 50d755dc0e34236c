#include "directory/HttpFetch.h"

#include <QLoggingCategory>
#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcFetch, "wavelark.fetch")

struct CurlEasyFree
{
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

struct CurlListFree
{
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListFree>;

struct CurlMultiFree
{
    void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

constexpr long kMaxRedirects = 5;

// Where the write callback collects the answer.
struct KeptBytes
{
    const FetchLimits* limits = nullptr;
    CURL* handle = nullptr;
    QByteArray bytes;
    // Set when the callback refused bytes because enough were kept or the caller had enough.
    bool stoppedOnPurpose = false;
};

QByteArray ContentTypeOf(CURL* handle)
{
    char* type = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type)
        return {};
    return QByteArray(type);
}

// Keeps the first bytes up to the limit; returning a short count makes libcurl abandon the
// transfer with CURLE_WRITE_ERROR, which then means "enough read", not a failure.
size_t KeepFirstBytes(char* data, size_t size, size_t count, void* user)
{
    auto* kept = static_cast<KeptBytes*>(user);
    const size_t offered = size * count;
    const qsizetype limit = std::max(0, kept->limits->keptBytes);
    const size_t room = static_cast<size_t>(std::max<qsizetype>(0, limit - kept->bytes.size()));
    const size_t taken = std::min(offered, room);
    kept->bytes.append(data, static_cast<qsizetype>(taken));
    if (taken < offered) {
        kept->stoppedOnPurpose = true;
        return taken;
    }
    if (offered > 0 && kept->limits->keepReading &&
        !kept->limits->keepReading(ContentTypeOf(kept->handle), kept->bytes)) {
        // The bytes stay kept; the short count only ends the transfer.
        kept->stoppedOnPurpose = true;
        return 0;
    }
    return taken;
}

// libcurl calls this at least once a second while a transfer runs, connecting included.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel && cancel->load() ? 1 : 0;
}

void InitialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The TLS sessions and host name answers every fetch shares, whichever thread runs it; null
// when libcurl cannot make the share (each fetch then negotiates on its own).
CURLSH* SharedSessions()
{
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    static CURLSH* const share = [] {
        CURLSH* made = curl_share_init();
        if (!made)
            return made;
        curl_share_setopt(
            made, CURLSHOPT_LOCKFUNC,
            +[](CURL*, curl_lock_data data, curl_lock_access, void*) { locks[data].lock(); });
        curl_share_setopt(
            made, CURLSHOPT_UNLOCKFUNC,
            +[](CURL*, curl_lock_data data, void*) { locks[data].unlock(); });
        curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        return made;
    }();
    return share;
}

enum class AttemptEnd {
    Answered,
    NotConnected, // refused, unreachable or connect time-out: worth another try
    Failed,       // any other internet error: another try would not help
};

struct Attempt
{
    AttemptEnd end = AttemptEnd::Failed;
    QByteArray bytes;
    QString error;
    int status = 0;
    QByteArray contentType;
};

// One transfer's handle with what libcurl writes into while it runs; it must stay where it is
// from Prepare until the handle is cleaned up.
struct Transfer
{
    char errorText[CURL_ERROR_SIZE] = {};
    KeptBytes kept;
    // Old shoutcast servers answer with this status line; it means 200 OK.
    CurlList okAliases{curl_slist_append(nullptr, "ICY 200 OK")};
    CurlEasy handle{curl_easy_init()};
};

// Sets up the transfer for one attempt; false when no handle could be had.
bool Prepare(Transfer& transfer, const QByteArray& address, const QByteArray& userAgent,
             const FetchSettings& settings, const FetchLimits& limits)
{
    CURL* h = transfer.handle.get();
    if (!h)
        return false;
    transfer.kept.limits = &limits;
    transfer.kept.handle = h;
    const bool secure = address.trimmed().toLower().startsWith("https:");

    // The address is copied by libcurl; the QByteArray is zero-terminated.
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // HTTP/2 where the server offers it over TLS, so that fetches made side by side can share
    // one connection; HTTP/1.1 otherwise.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // Time-outs must not raise SIGALRM in a Qt program.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.attemptTimeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &KeepFirstBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer.kept);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(h, CURLOPT_HTTP200ALIASES, transfer.okAliases.get());
    // TLS sessions and name answers outlive the fetch, so the next one to the same server
    // resumes instead of negotiating again.
    if (CURLSH* share = SharedSessions())
        curl_easy_setopt(h, CURLOPT_SHARE, share);
    if (limits.cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, limits.cancel);
    }
    return true;
}

// What one finished transfer came to.
Attempt Conclude(Transfer& transfer, CURLcode code)
{
    Attempt attempt;
    CURL* h = transfer.handle.get();
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.kept.stoppedOnPurpose)) {
        attempt.end = AttemptEnd::Answered;
        attempt.bytes = std::move(transfer.kept.bytes);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        attempt.status = static_cast<int>(status);
        attempt.contentType = ContentTypeOf(h);
        return attempt;
    }

    attempt.error = QString::fromUtf8(transfer.errorText[0] != '\0' ? transfer.errorText
                                                                    : curl_easy_strerror(code));
    if (code == CURLE_COULDNT_CONNECT) {
        attempt.end = AttemptEnd::NotConnected;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // A time-out before the connection stood is a connect time-out; one after it is a
        // server that does not answer, and asking it again would only freeze the window longer.
        curl_off_t connectTime = 0;
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectTime);
        attempt.end = connectTime == 0 ? AttemptEnd::NotConnected : AttemptEnd::Failed;
    }
    // A host name that cannot be resolved is not tried again: the system resolver has already
    // made its own retries, and repeating a definite "no such host" only multiplies the wait.
    return attempt;
}

Attempt NoHandle()
{
    Attempt attempt;
    attempt.error = QStringLiteral("cannot create a connection handle");
    return attempt;
}

Attempt RunAttempt(const QByteArray& address, const QByteArray& userAgent,
                   const FetchSettings& settings, const FetchLimits& limits)
{
    Transfer transfer;
    if (!Prepare(transfer, address, userAgent, settings, limits))
        return NoHandle();
    return Conclude(transfer, curl_easy_perform(transfer.handle.get()));
}

bool IsCancelled(const FetchLimits& limits)
{
    return limits.cancel && limits.cancel->load();
}

// Folds attempt number `number` into the result; true when no further attempt is to be made.
bool TakeAttempt(FetchResult& result, Attempt attempt, int number, int allowed,
                 const FetchLimits& limits)
{
    result.attempts = number;
    if (attempt.end == AttemptEnd::Answered) {
        result.ok = true;
        result.error.clear();
        result.status = attempt.status;
        result.contentType = std::move(attempt.contentType);
        result.text = std::move(attempt.bytes);
        const qsizetype zero = result.text.indexOf('\0');
        if (zero >= 0)
            result.text.truncate(zero);
        return true;
    }
    result.error = attempt.error;
    return attempt.end != AttemptEnd::NotConnected || number >= allowed || IsCancelled(limits);
}

// The failed result as the caller gets it, logged.
FetchResult Failed(FetchResult result, const QByteArray& address, const FetchLimits& limits)
{
    // A fetch its caller gave up on (a station stopped or switched) did not fail.
    if (IsCancelled(limits)) {
        result.error = QStringLiteral("cancelled");
        qCInfo(lcFetch).nospace() << "fetch of " << address << " cancelled";
        return result;
    }
    qCWarning(lcFetch).nospace() << "fetch of " << address << " failed after " << result.attempts
                                 << " attempt(s): " << result.error;
    return result;
}

int AllowedAttempts(const FetchSettings& settings)
{
    return std::max(1, settings.connectAttempts);
}

} // namespace

FetchResult HttpFetch(const QByteArray& address, const QByteArray& userAgent,
                      const FetchSettings& settings)
{
    return HttpFetch(address, userAgent, settings, FetchLimits{});
}

FetchResult HttpFetch(const QByteArray& address, const QByteArray& userAgent,
                      const FetchSettings& settings, const FetchLimits& limits)
{
    InitialiseCurlOnce();
    FetchResult result;
    const int allowed = AllowedAttempts(settings);
    for (int number = 1; number <= allowed && !IsCancelled(limits); ++number) {
        if (TakeAttempt(result, RunAttempt(address, userAgent, settings, limits), number, allowed,
                        limits))
            break;
    }
    return result.ok ? result : Failed(std::move(result), address, limits);
}

void FetchSideBySide(const std::vector<SideBySideRequest>& requests, const QByteArray& userAgent,
                     const FetchSettings& settings,
                     const std::function<void(size_t index, FetchResult result)>& answered)
{
    InitialiseCurlOnce();
    const int allowed = AllowedAttempts(settings);
    struct Slot
    {
        std::unique_ptr<Transfer> transfer;
        FetchResult result;
        int attempts = 0;
    };
    std::vector<Slot> slots(requests.size());
    const CurlMulti multi(curl_multi_init());
    // Several transfers on one connection where the server can (HTTP/2).
    if (multi)
        curl_multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    size_t running = 0;

    const auto finish = [&](size_t i) {
        Slot& slot = slots[i];
        if (slot.transfer)
            curl_multi_remove_handle(multi.get(), slot.transfer->handle.get());
        slot.transfer.reset();
        const SideBySideRequest& request = requests[i];
        answered(i, slot.result.ok
                        ? std::move(slot.result)
                        : Failed(std::move(slot.result), request.address, request.limits));
    };
    // Starts the next attempt of request i; false when it could not be started.
    const auto start = [&](size_t i) {
        Slot& slot = slots[i];
        const SideBySideRequest& request = requests[i];
        if (slot.transfer)
            curl_multi_remove_handle(multi.get(), slot.transfer->handle.get());
        slot.transfer = std::make_unique<Transfer>();
        if (!multi || IsCancelled(request.limits) ||
            !Prepare(*slot.transfer, request.address, userAgent, settings, request.limits)) {
            slot.result.error = NoHandle().error;
            return false;
        }
        // Over TLS a transfer waits until the connection another one is opening to the same
        // server shows whether it can carry both (HTTP/2, agreed in the handshake), instead of
        // opening a second one at once. Plain HTTP is HTTP/1.1 here, one request at a time:
        // waiting would only put the second request behind the first answer.
        if (request.address.trimmed().toLower().startsWith("https:"))
            curl_easy_setopt(slot.transfer->handle.get(), CURLOPT_PIPEWAIT, 1L);
        ++slot.attempts;
        return curl_multi_add_handle(multi.get(), slot.transfer->handle.get()) == CURLM_OK;
    };

    for (size_t i = 0; i < slots.size(); ++i) {
        if (start(i))
            ++running;
        else
            finish(i);
    }
    while (running > 0) {
        int active = 0;
        curl_multi_perform(multi.get(), &active);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            const CURL* done = message->easy_handle;
            const CURLcode code = message->data.result;
            for (size_t i = 0; i < slots.size(); ++i) {
                Slot& slot = slots[i];
                if (!slot.transfer || slot.transfer->handle.get() != done)
                    continue;
                const bool settled = TakeAttempt(slot.result, Conclude(*slot.transfer, code),
                                                 slot.attempts, allowed, requests[i].limits);
                if (!settled && start(i))
                    break;
                finish(i);
                --running;
                break;
            }
        }
        // Wakes for the sockets, and often enough to see a cancel (checked by libcurl's
        // progress calls) and the time-outs.
        if (running > 0)
            curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
}
