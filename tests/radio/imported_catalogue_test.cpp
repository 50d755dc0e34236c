// A catalogue imported from a station directory's list, served by a plain static web server
// (Debian's nginx, started by the test on a free port), played by the program; and a Cyrillic
// name's round trip through the tree, "channel.dat", the next start, the tool tip and the bus.

#include "app/InterfaceArchive.h"
#include "directory/ChannelDirectory.h"
#include "directory/ChannelTree.h"
#include "directory/ContentServer.h"
#include "hosted/MediaPlayer.h"
#include "radio/Mpris.h"
#include "radio/Station.h"
#include "radio/StationIds.h"
#include "radio/TrayIcon.h"
#include "startup/ProgramGraph.h"
#include "support/Loopback.h"
#include "support/TempFolder.h"
#include "support/TestStreams.h"
#include "support/Wait.h"
#include "ui/DialogUnits.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// "Маяк" in UTF-8.
const QByteArray kMayak = "\xD0\x9C\xD0\xB0\xD1\x8F\xD0\xBA";

// A port on 127.0.0.1 that was free a moment ago.
int FreePort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
    // socket is closed at once, and -1 reports a failed bind or lookup.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(probe);
    return bound ? ntohs(address.sin_port) : -1;
}

bool Accepts(int port)
{
    // A connection succeeds only once something listens on the port. Start uses this to know when
    // nginx is ready.
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    const bool connected =
        ::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

// nginx serving `root` on 127.0.0.1, in the foreground, with every file it writes in `work`.
class Nginx
{
public:
    ~Nginx()
    {
        // nginx gets 5 s to stop after a terminate, and is then killed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool Start(const QString& root, const QString& work)
    {
        // A port that could not be found makes Start fail before any file is written.
        m_port = FreePort();
        if (m_port <= 0)
            return false;
        // The page files are .php on the vendor's host; served here as the HTML they are.
        // As root the workers would run as an unprivileged user that cannot read the test's
        // private folder.
        const QString user = ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
        // "daemon off" keeps nginx in the foreground as this QProcess's child. The pid file, error
        // log and every temp path go into `work`, so nginx writes nowhere else. The type map
        // serves .html and .php files as text/html and .rd and .txt files as text/plain; anything
        // else is sent as octet-stream.
        const QString config =
            user +
            QStringLiteral(
                "daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/error.log;\n"
                "events { worker_connections 64; }\n"
                "http {\n access_log off;\n client_body_temp_path %1/body;\n"
                " proxy_temp_path %1/proxy;\n fastcgi_temp_path %1/fastcgi;\n"
                " uwsgi_temp_path %1/uwsgi;\n scgi_temp_path %1/scgi;\n"
                " types { text/html html php; text/plain rd txt; }\n"
                " default_type application/octet-stream;\n"
                " server { listen 127.0.0.1:%2; root %3; }\n}\n")
                .arg(work)
                .arg(m_port)
                .arg(root);
        QFile file(work + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
            return false;
        file.close();
        // nginx's output goes straight to the test's output.
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        // -p sets nginx's prefix to the work folder, and -c names the file written above.
        m_process.start(QStringLiteral("/usr/sbin/nginx"),
                        {QStringLiteral("-p"), work, QStringLiteral("-c"), file.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        // Start succeeds only when the port accepts a connection within 10 s.
        return WaitUntil([this] { return Accepts(m_port); }, 10000);
    }
    // The base URL that ContentServer is given, ending in a slash.
    QByteArray Root() const { return "http://127.0.0.1:" + QByteArray::number(m_port) + '/'; }

private:
    QProcess m_process;
    int m_port = 0;
};

class ImportedCatalogueTest : public WithTestStreams
{
protected:
    // The packer turns the JSON list into the interface archive and the content tree that nginx
    // then serves.
    void SetUp() override
    {
        WithTestStreams::SetUp();
        // Nothing is set up when the base fixture skipped the test.
        if (IsSkipped())
            return;
        // The first station gives its stream as url_resolved, with a non-Latin name and country.
        // The second gives a plain url.
        const QByteArray list =
            "[{\"name\": \"" + kMayak + "\", \"url_resolved\": \"" +
            s_streams->Url(QStringLiteral("tone.ogg")).toUtf8() +
            "\", \"country\": \"\xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F\", "
            "\"codec\": \"OGG\", \"lastcheckok\": 1},\n"
            " {\"name\": \"Second\", \"url\": \"" +
            s_streams->Url(QStringLiteral("tone.mp3")).toUtf8() + "\", \"country\": \"Other\"}]\n";
        m_folder.Write(QStringLiteral("stations.json"), list);
        QProcess pack;
        pack.setProcessChannelMode(QProcess::ForwardedChannels);
        pack.start(QCoreApplication::applicationDirPath() + QStringLiteral("/wavelark-pack"),
                   {QStringLiteral("import"), QStringLiteral("--archive"),
                    m_folder.FilePath(QStringLiteral("Interface/radio.int")),
                    QStringLiteral("--content"), m_folder.FilePath(QStringLiteral("content")),
                    m_folder.FilePath(QStringLiteral("stations.json"))});
        // A packer that hangs for 30 s, or exits with a nonzero code, stops the setup before nginx
        // starts.
        ASSERT_TRUE(pack.waitForFinished(30000));
        ASSERT_EQ(pack.exitCode(), 0);
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/sbin/nginx")))
            << "nginx is not installed (scripts/install-deps installs it)";
        // nginx serves the packer's content folder and keeps its own files in the test folder.
        ASSERT_TRUE(m_nginx.Start(m_folder.FilePath(QStringLiteral("content")), m_folder.Path()));
        m_server = std::make_unique<ContentServer>(m_nginx.Root(), "3.0");
        // The archive is loaded only after the packer has written it.
        m_archive = LoadInterfaceArchive(m_folder.FilePath(QStringLiteral("Interface/radio.int")));
    }
    void TearDown() override { m_program.reset(); }

    ProgramGraph& Start()
    {
        // Any earlier program is destroyed first, so the second start in a test reads the files
        // the first one wrote.
        m_program.reset();
        ProgramOptions options;
        options.versionText = QByteArrayLiteral("3.0");
        // A sink that throws the audio away while keeping real-time pace.
        options.player = PlayerOptions::WithAudioSink("fakesink sync=true");
        options.screen = QSize(1024, 768);
        m_program =
            std::make_unique<ProgramGraph>(m_skin, *m_server, m_archive, std::move(options));
        m_program->Start();
        // Startup may begin playing a channel. The wait lets that request finish, and
        // processEvents delivers what it queued.
        EXPECT_TRUE(WaitUntil([this] { return !m_program->Playback().IsBusy(); }, 20000));
        QCoreApplication::processEvents();
        return *m_program;
    }

    TempFolder m_folder;
    Nginx m_nginx;
    std::unique_ptr<ContentServer> m_server;
    InterfaceArchive m_archive;
    Skin m_skin;
    std::unique_ptr<ProgramGraph> m_program;
};

TEST_F(ImportedCatalogueTest, NginxServesTheImportedTreeAndItsChannelPlays)
{
    // A "channel.dat" written before the start makes the program resume that channel.
    m_folder.Write(QStringLiteral("channel.dat"), "package0\n" + kMayak);
    ProgramGraph& program = Start();
    // The imported catalogue must be read as UTF-8, or the name would not match the bytes in
    // kMayak.
    EXPECT_EQ(m_program->Directory().Channels().encoding, TextEncoding::Utf8);
    ASSERT_EQ(program.Playback().IsPlaying(), 1);
    EXPECT_EQ(program.Playback().SelectedChannelName(), kMayak);
    QSignalSpy firstAudio(program.Playback().Player(), &MediaPlayer::FirstAudio);
    // First audio may come before the spy exists, so a count of zero falls back to waiting.
    EXPECT_TRUE(firstAudio.count() > 0 || firstAudio.wait(8000));
    const QString mayak = QString::fromUtf8(kMayak);
    // The tray tool tip shows the program name on one line and the decoded channel name on the
    // next. The bus's title carries the same name.
    EXPECT_EQ(program.Tray().Icon().toolTip(), QStringLiteral("Wavelark\n") + mayak);
    EXPECT_EQ(program.DesktopBus().Metadata().value(QStringLiteral("xesam:title")).toString(),
              mayak);
}

TEST_F(ImportedCatalogueTest, ACyrillicNameRoundTripsThroughTheTreeTheFilesAndTheNextStart)
{
    Start();
    // The window is built from the running program's directory and playback, without a web engine.
    const StationContext context{m_program->Directory(), m_skin, *m_server, m_program->Playback(),
                                 QSize(1280, 1024),      3.0f,   "3.0"};
    auto station = std::make_unique<CStation>(context);
    station->OnInitDialog();
    station->show();
    station->activateWindow();
    QApplication::setActiveWindow(station.get());
    auto* countries = qobject_cast<QComboBox*>(FindControl(station.get(), kIdCountryList));
    // The country is the one given for the first station in the JSON list.
    const int russia = countries->findText(QStringLiteral("\u0420\u043E\u0441\u0441\u0438\u044F"));
    ASSERT_GE(russia, 0);
    countries->setCurrentIndex(russia);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
    // choice would emit it.
    Q_EMIT countries->activated(russia);
    CMediaView* tree = station->ChannelTree();
    const auto found =
        tree->findItems(QString::fromUtf8(kMayak), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualItemRect(found[0]).center());
    ASSERT_TRUE(WaitUntil([this] { return !m_program->Playback().IsBusy(); }, 20000));
    EXPECT_EQ(m_program->Playback().IsPlaying(), 1);
    EXPECT_EQ(m_folder.Read(QStringLiteral("channel.dat")), "package0\n" + kMayak);
    EXPECT_EQ(m_folder.Read(QStringLiteral("tv.dat")), kMayak);
    // As a favourite too: the file holds the catalogue's bytes.
    tree->AddToMyChannels(found[0]);
    // A favourite is stored as the catalogue's bytes followed by '#'.
    EXPECT_EQ(m_folder.Read(QStringLiteral("favoutites.dat")), kMayak + '#');
    // The window goes before Start replaces the program it was built from.
    station.reset();

    ProgramGraph& again = Start();
    // The second start reads the files the first one wrote. The name comes back as the same bytes
    // and the same decoded text, and the favourites file holds the same entry.
    EXPECT_EQ(again.Playback().SelectedChannelName(), kMayak);
    EXPECT_EQ(again.Playback().SelectedChannelText(), QString::fromUtf8(kMayak));
    EXPECT_EQ(again.Playback().IsPlaying(), 1);
    EXPECT_EQ(m_program->Directory().FavouritesText(), kMayak + '#');
}

} // namespace
