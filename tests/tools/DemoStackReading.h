#pragma once

// What the demo stack tests read: the stream table, one HTTP GET on a plain socket, and the
// processes below a process, from /proc.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <chrono>
#include <optional>
#include <vector>

namespace demostack {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

QString SourceDir();

void DieWithParent(QProcess& process);

struct StreamRow
{
    QByteArray channel; // "1".."40", or the name of a misbehaving stream
    QByteArray file;
    QByteArray mount;
    QByteArray format;
    int frequency = 0;
    QByteArray offered;
    QByteArray title;
};

std::vector<StreamRow> ReadStreamTable();

// What one HTTP GET on a plain socket gave within a time limit.
struct StreamRead
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
    bool closedByServer = false;
    // The longest time without a byte after the first body bytes arrived.
    milliseconds longestGap{0};
};

// Reads until the server closes, maxBytes arrived, or the time is up; a live stream never ends.
std::optional<StreamRead> ReadStream(int port, const QByteArray& path, qsizetype maxBytes,
                                     milliseconds limit,
                                     milliseconds stopAfterGap = milliseconds(0));

QByteArray GetText(int port, const QByteArray& path);

struct ProcessId
{
    int pid = 0;
    QByteArray startTime;
};

// Every process below rootPid, with start times so that a reused pid is not mistaken for one.
std::vector<ProcessId> DescendantsOf(int rootPid);

bool StillRunning(const ProcessId& process);

QByteArray CommandLine(int pid);

} // namespace demostack
