/*
 * Keeps a channel's received bytes in one private file used as a ring, with cues that say where a
 * decoder can begin. Append feeds each segment's StreamClock, turns its cues into offsets and
 * times on the whole time line, writes the bytes at their offset modulo the capacity, and then
 * Evict moves the oldest kept offset forward by both limits. Readers pick a start with CueAt, take
 * an Ogg segment's headers from PrefixFor, and read with Read, which returns -1 once the ring has
 * overwritten that offset. One mutex guards all changing state, so appends on streaming threads
 * and reads on a decoder's thread take turns.
 */
#include "hosted/TimeShiftBuffer.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTimeShift, "wavelark.timeshift")

namespace {

// Cues kept at most this often: enough to begin within a fraction of a second, few enough
// that half an hour of them stays small.
constexpr qint64 kCueSpacingUs = 200000;

// pread may return fewer bytes than asked for, so the loop continues until all are read. A return
// of 0 (nothing there) counts as failure.
bool ReadAt(int fd, char* into, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, into, size_t(size), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= got;
        at += got;
    }
    return true;
}

// The same loop for pwrite. A write of 0 bytes counts as failure, so the loop cannot spin forever.
bool WriteAt(int fd, const char* data, qint64 size, qint64 at)
{
    while (size > 0) {
        const ssize_t put = ::pwrite(fd, data, size_t(size), off_t(at));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= put;
        at += put;
    }
    return true;
}

// The folder, opened without following a link, made private; -1 when it is not a directory
// of this user.
int OpenPrivateFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // Makes only the parent folders, so that mkdir below creates the folder itself with 0700.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return -1;
    // O_NOFOLLOW makes a link at this path fail. The later checks run on the opened folder itself,
    // not on its path.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // Rejects a folder owned by another user. Group or other permission bits are cleared, and the
    // folder is rejected if they cannot be.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        ((info.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::atomic<int> TimeShiftBuffer::s_serial{0};

QString TimeShiftBuffer::NextFileName()
{
    // Reads the serial without increasing it; Create increases it after taking the name.
    return QStringLiteral("timeshift-%1-%2.buf").arg(::getpid()).arg(s_serial.load());
}

QString TimeShiftBuffer::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/wavelark");
}

std::unique_ptr<TimeShiftBuffer> TimeShiftBuffer::Create(const QString& folder, Limits limits)
{
    const int dir = OpenPrivateFolder(folder);
    if (dir < 0) {
        qCWarning(lcTimeShift) << "no private cache folder at" << folder;
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(NextFileName());
    ++s_serial;
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // openat works inside the folder already checked, even if its path is replaced afterwards.
    int fd = ::openat(dir, name.constData(), kFlags, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier process of this id, or planted: the name itself goes (a link is
        // removed, never what it points to), and the file is made anew.
        ::unlinkat(dir, name.constData(), 0);
        fd = ::openat(dir, name.constData(), kFlags, 0600);
    }
    ::close(dir);
    if (fd < 0) {
        qCWarning(lcTimeShift) << "cannot make the buffer file in" << folder;
        return nullptr;
    }
    // A capacity of at least 4096 keeps the ring's modulo arithmetic away from a zero capacity.
    limits.maxBytes = std::max<qint64>(limits.maxBytes, 4096);
    return std::unique_ptr<TimeShiftBuffer>(new TimeShiftBuffer(
        folder, folder + QLatin1Char('/') + QString::fromLatin1(name), fd, limits));
}

TimeShiftBuffer::TimeShiftBuffer(QString folder, QString path, int fd, Limits limits)
    : m_folder(std::move(folder)), m_path(std::move(path)), m_fd(fd), m_limits(limits)
{
    // The buffer always starts with one segment, so m_segments.back() always exists.
    m_segments.emplace_back();
}

TimeShiftBuffer::~TimeShiftBuffer()
{
    ::close(m_fd);
    ::unlink(QFile::encodeName(m_path).constData());
    // Only when empty: another instance may be using it.
    ::rmdir(QFile::encodeName(m_folder).constData());
}

void TimeShiftBuffer::BeginSegment()
{
    const std::lock_guard lock(m_mutex);
    Segment& last = m_segments.back();
    // Resetting the clock reuses the empty segment instead of adding another at the same offset.
    if (last.startOffset == m_written) {
        // The last connection brought nothing: it is no segment.
        last.clock = StreamClock();
        return;
    }
    Segment next;
    next.startOffset = m_written;
    // The next segment starts where the last one's audio ended: for example, a start of 10 s plus
    // 5 s received gives 15 s.
    next.startUs = last.startUs + last.clock.TimeUs();
    m_segments.push_back(std::move(next));
}

bool TimeShiftBuffer::Append(QByteArrayView bytes)
{
    const std::lock_guard lock(m_mutex);
    if (m_failed || bytes.isEmpty())
        return !m_failed;
    Segment& segment = m_segments.back();
    QList<StreamClock::Cue> found;
    segment.clock.Feed(bytes, found);
    for (const StreamClock::Cue& cue : found) {
        const Cue global{segment.startOffset + cue.offset, segment.startUs + cue.timeUs};
        // A cue is kept when it is the first, the first of a new segment, or at least 200000 µs
        // after the last kept one. For example, cues at 0, 0.1 s and 0.25 s keep 0 and 0.25 s.
        if (m_cues.empty() || m_cues.back().offset < segment.startOffset ||
            global.timeUs >= m_cues.back().timeUs + kCueSpacingUs)
            m_cues.push_back(global);
    }
    // The ring: bytes beyond the end of the file wrap to its start.
    const qint64 capacity = m_limits.maxBytes;
    qint64 done = 0;
    while (done < bytes.size()) {
        // For example, with a capacity of 4096, 4000 bytes written and 200 appended, 96 bytes go
        // at 4000 and the other 104 at 0.
        const qint64 at = (m_written + done) % capacity;
        const qint64 part = std::min<qint64>(bytes.size() - done, capacity - at);
        if (!WriteAt(m_fd, bytes.data() + done, part, at)) {
            qCWarning(lcTimeShift) << "cannot write the buffer file:" << strerror(errno);
            // The failure is kept: later appends write nothing and return false, while what was
            // kept stays readable.
            m_failed = true;
            return false;
        }
        done += part;
    }
    m_written += bytes.size();
    Evict();
    return true;
}

void TimeShiftBuffer::Evict()
{
    // For example, 5000 bytes written with a capacity of 4096 puts the oldest kept offset at 904.
    m_oldest = std::max(m_oldest, m_written - m_limits.maxBytes);
    const Segment& last = m_segments.back();
    const qint64 newest = last.startUs + last.clock.TimeUs();
    while (!m_cues.empty() &&
           (m_cues.front().offset < m_oldest || m_cues.front().timeUs < newest - m_limits.maxUs)) {
        m_cues.pop_front();
        if (!m_cues.empty())
            m_oldest = std::max(m_oldest, m_cues.front().offset);
    }
    // Drops a segment once its successor starts at or before the oldest kept offset; the last
    // segment is never dropped.
    while (m_segments.size() > 1 && m_segments[1].startOffset <= m_oldest)
        m_segments.pop_front();
}

qint64 TimeShiftBuffer::OldestUs() const
{
    const std::lock_guard lock(m_mutex);
    // Returns 0 while no cue is kept.
    return m_cues.empty() ? 0 : m_cues.front().timeUs;
}

qint64 TimeShiftBuffer::NewestUs() const
{
    const std::lock_guard lock(m_mutex);
    const Segment& last = m_segments.back();
    return last.startUs + last.clock.TimeUs();
}

qint64 TimeShiftBuffer::SegmentStartUs() const
{
    const std::lock_guard lock(m_mutex);
    return m_segments.back().startUs;
}

std::optional<TimeShiftBuffer::Cue> TimeShiftBuffer::CueAt(qint64 timeUs) const
{
    const std::lock_guard lock(m_mutex);
    if (m_cues.empty())
        return std::nullopt;
    // upper_bound finds the first cue later than timeUs, and the cue before it is the answer. For
    // example, with cues at 0, 200000 and 400000, a time of 300000 gives 200000.
    const auto after = std::upper_bound(m_cues.begin(), m_cues.end(), timeUs,
                                        [](qint64 t, const Cue& cue) { return t < cue.timeUs; });
    return after == m_cues.begin() ? m_cues.front() : *std::prev(after);
}

QByteArray TimeShiftBuffer::PrefixFor(qint64 offset) const
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_segments.rbegin(); it != m_segments.rend(); ++it) {
        // The newest segment that starts at or before the offset is the one holding it. Returns
        // empty when the offset comes before every kept segment.
        if (it->startOffset <= offset)
            return it->clock.OggHeaders();
    }
    return {};
}

qint64 TimeShiftBuffer::Read(qint64 offset, char* into, qint64 max) const
{
    const std::lock_guard lock(m_mutex);
    // Bytes before m_oldest may already have been overwritten by the ring.
    if (offset < m_oldest)
        return -1;
    // Never reads past the bytes appended so far, so 0 means none has arrived yet.
    const qint64 size = std::min(max, m_written - offset);
    if (size <= 0)
        return 0;
    const qint64 capacity = m_limits.maxBytes;
    qint64 done = 0;
    // Reads the ring in at most two parts, as Append writes it.
    while (done < size) {
        const qint64 at = (offset + done) % capacity;
        const qint64 part = std::min(size - done, capacity - at);
        if (!ReadAt(m_fd, into + done, part, at))
            return -1;
        done += part;
    }
    return size;
}

qint64 TimeShiftBuffer::OldestOffset() const
{
    const std::lock_guard lock(m_mutex);
    return m_oldest;
}
