// The demo stack's life: ready when a first start can play, gone without a trace however it
// ends, and refused on ports that are taken.

#include "support/DemoStack.h"
#include "support/LocalHttpServer.h"
#include "tools/DemoStackReading.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <unistd.h>
#include <vector>

using namespace demostack;
using std::chrono::milliseconds;

// Without --wait-all the ready line comes once what a first start needs is live: the content
// server and every Icecast mount. The HLS stream follows, and the script says when.
TEST(DemoStackLifetime, ReadyForAFirstStartThenTheHlsStreamFollows)
{
    // Without --wait-all the stack waits only for the first-start ready line. A non-positive Port
    // fails and prints the line that was read.
    DemoStack stack({}, DemoStack::Ready::FirstStart);
    ASSERT_GT(stack.Port(), 0) << stack.Line().constData();
    const int icecastPort = stack.IcecastPort();
    ASSERT_GT(icecastPort, 0) << stack.Log().constData();

    QByteArray hlsMount;
    QList<QByteArray> checked;
    for (const StreamRow& row : ReadStreamTable()) {
        if (row.format == "hls")
            hlsMount = row.mount;
        // Rows with no offered file, HLS rows and playlist rows are not plain Icecast mounts, so
        // they are skipped. A mount shared by several rows is read once.
        if (row.offered == "-" || row.format == "hls" || row.format == "pls" ||
            checked.contains(row.mount))
            continue;
        checked.append(row.mount);
        SCOPED_TRACE(row.mount.toStdString());
        // 4096 body bytes within 5 s shows the mount is already live at the ready line.
        const std::optional<StreamRead> audio =
            ReadStream(icecastPort, row.mount, 4096, milliseconds(5000));
        ASSERT_TRUE(audio.has_value());
        EXPECT_EQ(audio->status, 200);
        EXPECT_GE(audio->body.size(), 4096);
    }
    // At least eight distinct mounts keeps the loop from passing on an empty or short table.
    EXPECT_GE(checked.size(), 8);
    ASSERT_FALSE(hlsMount.isEmpty());

    // Only after the script logs that all mounts are live is the HLS playlist expected to list
    // segments.
    ASSERT_TRUE(stack.WaitForLog("all mounts live in ", 1, 30000)) << stack.Log().constData();
    const std::optional<StreamRead> list =
        ReadStream(stack.Port(), hlsMount, 1 << 16, milliseconds(5000));
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->status, 200);
    EXPECT_GE(list->body.count("#EXTINF"), 3) << list->body.constData();
}

// However the stack ends, nothing it started may stay behind: not the feeders, not the
// content server, not Icecast running under its own user.
TEST(DemoStackLifetime, LeavesNoProcessBehind)
{
    struct Case
    {
        int signal;
        bool cleanExit;
        // FirstStart: stopped at once, while the HLS stream is still starting.
        DemoStack::Ready ready;
    };
    // SIGTERM is tried both at full readiness and right after the first-start line, and SIGINT at
    // full readiness. SIGKILL cannot be caught, so its exit status is not checked.
    for (const Case c : {Case{SIGTERM, true, DemoStack::Ready::AllMounts},
                         Case{SIGTERM, true, DemoStack::Ready::FirstStart},
                         Case{SIGINT, true, DemoStack::Ready::AllMounts},
                         Case{SIGKILL, false, DemoStack::Ready::AllMounts}}) {
        SCOPED_TRACE(strsignal(c.signal));
        SCOPED_TRACE(c.ready == DemoStack::Ready::FirstStart ? "at the first-start ready line"
                                                             : "with every mount live");
        DemoStack stack({}, c.ready);
        ASSERT_GT(stack.Port(), 0) << stack.Line().constData();
        // Descendants are snapshotted with start times while the stack runs, so later checks never
        // mistake a reused pid for one of them.
        const std::vector<ProcessId> children = DescendantsOf(stack.Pid());
        QByteArray icecastCommand;
        for (const ProcessId& child : children) {
            if (CommandLine(child.pid).startsWith("icecast2 "))
                icecastCommand = CommandLine(child.pid);
        }
        // Icecast, ten feeders and the content server at least.
        EXPECT_GE(children.size(), 12u);
        ASSERT_FALSE(icecastCommand.isEmpty());
        // The third word of Icecast's command line is taken as its configuration file. That file's
        // folder must be the stack's own temporary folder, checked by name.
        const QString configFolder =
            QFileInfo(QString::fromUtf8(icecastCommand.split(' ').value(2))).path();
        ASSERT_TRUE(configFolder.contains(QStringLiteral("wavelark-demo.")))
            << configFolder.toStdString();

        ASSERT_TRUE(stack.Stop(c.signal));
        if (c.cleanExit) {
            EXPECT_EQ(stack.Process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(stack.Process().exitCode(), 0);
        }
        // Processes may exit shortly after the script returns, so the test polls every 100 ms for
        // up to 10 seconds.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        std::vector<int> left;
        do {
            left.clear();
            for (const ProcessId& child : children) {
                if (StillRunning(child))
                    left.push_back(child.pid);
            }
            if (!left.empty())
                ::usleep(100 * 1000);
        } while (!left.empty() && Clock::now() < deadline);
        // The message is built only when the check fails, so left.front() is read only when left
        // is not empty.
        EXPECT_TRUE(left.empty()) << left.size() << " processes left, first " << left.front()
                                  << ": " << CommandLine(left.front()).constData();
        // A clean exit must have removed the configuration folder. After SIGKILL the test removes
        // it so runs do not pile up folders.
        if (c.cleanExit)
            EXPECT_FALSE(QDir(configFolder).exists());
        else
            QDir(configFolder).removeRecursively(); // a killed script cannot tidy up
    }
}

TEST(DemoStackLifetime, RefusesTakenPorts)
{
    // The occupant holds a loopback port, and each option in turn is pointed at it.
    LocalHttpServer occupant;
    ASSERT_TRUE(occupant.Start());
    const QString taken = QString::number(occupant.Port());
    for (const char* option : {"--content-port", "--icecast-port"}) {
        SCOPED_TRACE(option);
        QProcess stack;
        DieWithParent(stack);
        // Both ports are first given as 0. The option under test comes last with the taken port,
        // and the content server is taken from the build folder.
        QStringList arguments{SourceDir() + QStringLiteral("/scripts/demo-stack"),
                              QStringLiteral("--content-port"),
                              QStringLiteral("0"),
                              QStringLiteral("--icecast-port"),
                              QStringLiteral("0"),
                              QStringLiteral("--content-server-bin"),
                              qEnvironmentVariable("WAVELARK_BUILD_DIR") +
                                  QStringLiteral("/wavelark-content-server"),
                              QString::fromLatin1(option),
                              taken};
        // The script runs through bash straight from the source tree.
        stack.start(QStringLiteral("bash"), arguments);
        ASSERT_TRUE(stack.waitForFinished(20000));
        // Refusal means exit code 1, nothing on standard output, and an error naming the taken
        // port.
        EXPECT_EQ(stack.exitCode(), 1);
        EXPECT_TRUE(stack.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(stack.readAllStandardError().contains("port " + taken.toUtf8()));
    }
}
