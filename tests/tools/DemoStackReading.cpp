/*
 * Gives the demo stack tests what they read: the stream table from the source tree, raw HTTP GETs
 * on a loopback socket, and the process tree from /proc. ReadStream does the socket work, and
 * GetText wraps it for short text answers. DescendantsOf snapshots each process's parent and start
 * time, and StillRunning later compares a saved start time with the current one. SourceDir and
 * DieWithParent tie the helpers to the test environment and to the test process's life.
 */
#include "tools/DemoStackReading.h"

#include "support/Loopback.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace demostack {

QString SourceDir()
{
    return qEnvironmentVariable("WAVELARK_SOURCE_DIR");
}

void DieWithParent(QProcess& process)
{
    // Runs in the child after fork. The kernel sends the child SIGKILL when its parent dies, so a
    // crashed test leaves no stack behind.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

std::vector<StreamRow> ReadStreamTable()
{
    std::vector<StreamRow> rows;
    QFile file(SourceDir() + QStringLiteral("/demo/streams.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // mid(1) skips the header line. Lines without exactly seven tab-separated fields are dropped,
    // such as the empty one after a final newline. A non-numeric frequency becomes 0.
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() == 7)
            rows.push_back({f[0], f[1], f[2], f[3], f[4].toInt(), f[5], f[6]});
    }
    return rows;
}

// Reads until the server closes, maxBytes arrived, or the time is up; a live stream never ends.
std::optional<StreamRead> ReadStream(int port, const QByteArray& path, qsizetype maxBytes,
                                     milliseconds limit, milliseconds stopAfterGap)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in address = LoopbackAddress(port);
    // HTTP/1.0 without keep-alive makes a finite answer end with the server closing the
    // connection.
    const QByteArray request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) !=
            request.size()) {
        ::close(fd);
        return std::nullopt;
    }
    StreamRead read;
    QByteArray raw;
    qsizetype headerEnd = -1;
    const auto start = Clock::now();
    auto lastData = start;
    while (Clock::now() - start < limit) {
        pollfd waiting{fd, POLLIN, 0};
        // Polling in 50 ms steps lets the time limit and the gap be checked even while no byte
        // arrives.
        const int ready = ::poll(&waiting, 1, 50);
        if (ready > 0) {
            char buffer[8192];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close. An error is also recorded as a close by the server.
            if (got <= 0) {
                read.closedByServer = true;
                break;
            }
            raw.append(buffer, static_cast<qsizetype>(got));
            if (headerEnd < 0)
                headerEnd = raw.indexOf("\r\n\r\n");
            // lastData moves only once body bytes exist, so the gap measures silence after audio
            // began, not the wait for headers.
            if (headerEnd >= 0 && raw.size() > headerEnd + 4)
                lastData = Clock::now();
        }
        // This runs on passes with no data too, so a stall grows longestGap by up to one poll
        // interval each pass.
        if (headerEnd >= 0 && raw.size() > headerEnd + 4)
            read.longestGap = std::max(
                read.longestGap, std::chrono::duration_cast<milliseconds>(Clock::now() - lastData));
        // maxBytes counts body bytes only. With the header end at 200 and maxBytes 4096, reading
        // stops once raw holds 4300 bytes.
        if (headerEnd >= 0 && raw.size() - headerEnd - 4 >= maxBytes)
            break;
        if (stopAfterGap.count() > 0 && read.longestGap >= stopAfterGap)
            break;
    }
    ::close(fd);
    // Without a complete header block there is no result, even if bytes arrived.
    if (headerEnd < 0)
        return std::nullopt;
    read.headers = raw.left(headerEnd);
    // The status is the three characters after the first space, so "HTTP/1.0 404 Not Found" gives
    // 404. Anything non-numeric gives 0.
    read.status = raw.mid(raw.indexOf(' ') + 1, 3).toInt();
    read.body = raw.mid(headerEnd + 4);
    return read;
}

QByteArray GetText(int port, const QByteArray& path)
{
    const std::optional<StreamRead> read = ReadStream(port, path, 1 << 20, milliseconds(5000));
    // A failed read or any status other than 200 yields an empty array, which callers compare
    // against.
    return read && read->status == 200 ? read->body : QByteArray();
}

// Every process below rootPid, with start times so that a reused pid is not mistaken for one.
std::vector<ProcessId> DescendantsOf(int rootPid)
{
    struct Entry
    {
        ProcessId id;
        int parent = 0;
    };
    std::vector<Entry> all;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // Fields after the command name in parentheses: state ppid ... starttime (22nd field).
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 19)
            all.push_back({{pid, fields[19]}, fields[1].toInt()});
    }
    std::vector<ProcessId> found;
    // This is a depth-first walk over the one snapshot. Processes started after the snapshot are
    // not found.
    std::vector<int> parents{rootPid};
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (const Entry& entry : all) {
            if (entry.parent == parent) {
                found.push_back(entry.id);
                parents.push_back(entry.id.pid);
            }
        }
    }
    return found;
}

bool StillRunning(const ProcessId& process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process.pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // A zombie has exited but is not yet reaped, so it counts as gone. A pid reused with another
    // start time also reads as gone.
    return fields.size() > 19 && fields[19] == process.startTime && fields[0] != "Z";
}

QByteArray CommandLine(int pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    // Arguments are NUL-separated. Turning the NULs into spaces gives one line for prefix
    // matching, but loses argument boundaries. A vanished process gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ') : QByteArray();
}

} // namespace demostack
