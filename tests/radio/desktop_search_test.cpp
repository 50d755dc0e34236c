/*
 * Checks the program's desktop search from the outside, with the radio window closed. GNOME
 * Shell's SearchProvider2 calls are made through the gdbus command-line tool, and KRunner's
 * krunner1 calls are sent as D-Bus messages. The tests cover finding, describing and starting a
 * channel, and opening the window with the search terms. Result ids are indices into the
 * catalogue, with Alpha 0, Beta 1, Gamma 2 and Delta 3. ExpectPlaying confirms that a started
 * channel plays and is written to "channel.dat" and "tv.dat".
 */
#include "radio/DesktopSearch.h"
#include "radio/KRunnerProvider.h"
#include "radio/MprisFixture.h"
#include "radio/WindowSearch.h"
#include "ui/SearchField.h"

#include <QDBusArgument>
#include <QProcess>

using namespace mprisfixture;

namespace {

const QString kSearchService = QString::fromLatin1(DesktopSearch::kServiceName);
const QString kProviderPath = QString::fromLatin1(DesktopSearch::kProviderPath);
const QString kRunnerPath = QString::fromLatin1(DesktopSearch::kRunnerPath);
// The GNOME Shell provider interface; Shell appends the method name to it.
const QString kProvider = QStringLiteral("org.gnome.Shell.SearchProvider2");

// The program with its desktop search on the private bus; the radio window stays closed. The
// catalogue: Alpha and Beta in Germany, Gamma (not offered) and Delta in France.
class DesktopSearchTest : public MprisTest
{
protected:
    // What GNOME Shell sends, through the desktop's own command-line client: gdbus's printed
    // answer, or "" when the call failed. The program answers on this thread, so the event loop
    // runs while gdbus waits.
    static QString Shell(const QString& method, const QStringList& arguments)
    {
        QProcess gdbus;
        // Separate channels keep gdbus's error text out of the answer that is compared, so it can
        // be reported on its own.
        gdbus.setProcessChannelMode(QProcess::SeparateChannels);
        gdbus.start(QStringLiteral("gdbus"),
                    QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                QStringLiteral("--timeout"), QStringLiteral("10"),
                                QStringLiteral("--dest"), kSearchService,
                                QStringLiteral("--object-path"), kProviderPath,
                                QStringLiteral("--method"), kProvider + QLatin1Char('.') + method} +
                        arguments);
        if (!gdbus.waitForStarted(5000))
            return QString();
        // gdbus is polled instead of blocked on with waitForFinished, so the program's own replies
        // on this thread can still be sent.
        WaitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 15000);
        // A gdbus still running after 15 s is killed, and the call counts as failed ("").
        if (gdbus.state() != QProcess::NotRunning) {
            gdbus.kill();
            gdbus.waitForFinished(2000);
            return QString();
        }
        // A failing exit is recorded as a test failure, but its output is still returned for the
        // comparison.
        if (gdbus.exitCode() != 0)
            ADD_FAILURE() << gdbus.readAllStandardError().toStdString();
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }

    static QList<RunnerMatch> Match(const QString& query)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kSearchService, kRunnerPath,
                                                           QStringLiteral("org.kde.krunner1"),
                                                           QStringLiteral("Match"));
        call << query;
        const QDBusMessage reply = Send(call);
        // An error reply, or a reply without exactly one argument, records a failure and yields no
        // matches.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            ADD_FAILURE() << reply.errorMessage().toStdString();
            return {};
        }
        // The single argument is demarshalled into RunnerMatch records through their D-Bus
        // streaming operators.
        return qdbus_cast<QList<RunnerMatch>>(reply.arguments().at(0).value<QDBusArgument>());
    }

    // Waits until `name` plays with audio and is stored as the last channel.
    void ExpectPlaying(const QByteArray& name)
    {
        ProgramGraph& program = *m_program;
        EXPECT_TRUE(WaitUntil(
            [&] {
                // Three conditions together: the channel is chosen, it plays (IsPlaying is 1), and
                // no request is still pending.
                return program.Playback().SelectedChannelName() == name &&
                       program.Playback().IsPlaying() == 1 && !program.Playback().IsBusy();
            },
            10000));
        // "channel.dat" holds a package line and then the name. "tv.dat" holds the name alone.
        EXPECT_EQ(m_folder.Read(QStringLiteral("channel.dat")), "package0\n" + name);
        EXPECT_EQ(m_folder.Read(QStringLiteral("tv.dat")), name);
    }
};

TEST_F(DesktopSearchTest, GnomeShellFindsDescribesAndStartsAChannel)
{
    ProgramGraph& program = Start("Alpha");
    ASSERT_TRUE(program.DesktopSearchProvider().IsPublished());
    // Every search here runs with no window; only LaunchSearch opens one.
    EXPECT_EQ(program.Windows().OpenRadioWindow(), nullptr);

    // Ids best first, found in the country and in the tool tips' words; the subsearch narrows.
    EXPECT_EQ(Shell(QStringLiteral("GetInitialResultSet"), {QStringLiteral("['germ']")}),
              QStringLiteral("(['0', '1'],)"));
    EXPECT_EQ(Shell(QStringLiteral("GetInitialResultSet"), {QStringLiteral("['the']")}),
              QStringLiteral("(['0', '1', '3'],)"));
    // The subsearch keeps only earlier ids that match every term. "germany" matches 0 and 1, but
    // only Beta matches "BE", so the result is ['1'].
    EXPECT_EQ(Shell(QStringLiteral("GetSubsearchResultSet"),
                    {QStringLiteral("['0', '1']"), QStringLiteral("['germany', 'BE']")}),
              QStringLiteral("(['1'],)"));
    // Not offered, or nowhere: no results.
    EXPECT_EQ(Shell(QStringLiteral("GetInitialResultSet"), {QStringLiteral("['gamma']")}),
              QStringLiteral("(@as [],)"));

    // The unknown ids '99' and 'x' get no entry. The answer describes only id 1, as country · tool
    // tip.
    const QString metas =
        Shell(QStringLiteral("GetResultMetas"), {QStringLiteral("['1', '99', 'x']")});
    EXPECT_EQ(metas, QStringLiteral("([{'description': <'Germany · The second'>, 'id': <'1'>, "
                                    "'name': <'Beta'>}],)"))
        << metas.toStdString();

    // The spy is made before the activation so that it cannot miss the first audio.
    QSignalSpy firstAudio(program.Playback().Player(), &MediaPlayer::FirstAudio);
    // The arguments are the result id, the terms and a timestamp. The channel starts without
    // opening the window.
    EXPECT_EQ(Shell(QStringLiteral("ActivateResult"),
                    {QStringLiteral("1"), QStringLiteral("['beta']"), QStringLiteral("0")}),
              QStringLiteral("()"));
    ExpectPlaying("Beta");
    EXPECT_GE(m_content.Requests(StreamFile(2)), 1);
    // The signal may already have fired while ExpectPlaying waited, so a recorded emission also
    // passes.
    EXPECT_TRUE(firstAudio.wait(5000) || firstAudio.size() > 0);
    EXPECT_EQ(program.Windows().OpenRadioWindow(), nullptr);
}

TEST_F(DesktopSearchTest, KRunnerMatchesInTheSearchOrderAndRunsAMatch)
{
    ProgramGraph& program = Start("Alpha");
    ASSERT_TRUE(program.DesktopSearchProvider().IsPublished());

    // KRunner gets the same order as the Shell search: Alpha before Beta, with falling relevance,
    // and a partial word is only a possible match.
    const QList<RunnerMatch> matches = Match(QStringLiteral("germany"));
    ASSERT_EQ(matches.size(), 2);
    EXPECT_EQ(matches[0].id, QStringLiteral("0"));
    EXPECT_EQ(matches[0].text, QStringLiteral("Alpha"));
    EXPECT_EQ(matches[0].properties.value(QStringLiteral("subtext")).toString(),
              QStringLiteral("Germany · News from the north"));
    EXPECT_EQ(matches[1].id, QStringLiteral("1"));
    EXPECT_GT(matches[0].relevance, matches[1].relevance);
    EXPECT_EQ(matches[0].type, KRunnerProvider::kPossibleMatch);

    // A whole name is an exact match to KRunner.
    const QList<RunnerMatch> exact = Match(QStringLiteral("delta"));
    ASSERT_EQ(exact.size(), 1);
    EXPECT_EQ(exact[0].type, KRunnerProvider::kExactMatch);
    EXPECT_TRUE(Match(QStringLiteral("gamma")).isEmpty());

    // The Actions reply must carry the a(sss) signature, even though the test does not read its
    // contents.
    QDBusMessage actions = QDBusMessage::createMethodCall(
        kSearchService, kRunnerPath, QStringLiteral("org.kde.krunner1"), QStringLiteral("Actions"));
    const QDBusMessage answer = Send(actions);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(answer.signature(), QStringLiteral("a(sss)"));

    QDBusMessage run = QDBusMessage::createMethodCall(
        kSearchService, kRunnerPath, QStringLiteral("org.kde.krunner1"), QStringLiteral("Run"));
    // Runs match id "3" (Delta) with an empty action id.
    run << QStringLiteral("3") << QString();
    ASSERT_EQ(Send(run).type(), QDBusMessage::ReplyMessage);
    ExpectPlaying("Delta");
}

TEST_F(DesktopSearchTest, LaunchSearchOpensTheWindowWithTheTermsInItsField)
{
    ProgramGraph& program = Start("Alpha");
    ASSERT_TRUE(program.DesktopSearchProvider().IsPublished());
    QString fieldText;
    QStringList results;
    // LaunchSearch does not return until the window it opens is closed. While Shell waits, this
    // timer checks every 20 ms for a window whose search field is filled, records the field and
    // the tree, and then rejects the window so the call can end.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CStation* station = program.Windows().OpenRadioWindow();
        WindowSearch* search = WindowSearch::Of(station);
        if (!search || search->Field()->text().isEmpty())
            return;
        poll.stop();
        fieldText = search->Field()->text();
        // The search results are the children of the tree's first top-level item.
        QTreeWidgetItem* root = station->ChannelTree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            results << root->child(i)->text(0);
        station->reject();
    });
    poll.start();
    // If the poll never succeeds, this timer rejects any open window after 15 s, so the
    // LaunchSearch call cannot hang.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&program] {
        if (CStation* station = program.Windows().OpenRadioWindow())
            station->reject();
    });
    guard.start(15000);
    EXPECT_EQ(Shell(QStringLiteral("LaunchSearch"),
                    {QStringLiteral("['the', 'sec']"), QStringLiteral("0")}),
              QStringLiteral("()"));
    WaitUntil([&] { return !fieldText.isEmpty(); }, 15000);
    // The terms arrive joined with spaces. "the" alone would match Alpha, Beta and Delta, but
    // "sec" leaves only Beta's "The second".
    EXPECT_EQ(fieldText, QStringLiteral("the sec"));
    EXPECT_EQ(results, QStringList{QStringLiteral("Beta")});
}

} // namespace
