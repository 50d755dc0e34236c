/*
 * Tests the radio program end to end through a ProgramGraph built by the RadioTest fixture, which
 * serves a local catalogue and stream files and keeps its settings in a temporary folder. Each
 * test starts the program, sometimes with a fixed clock reading that decides the random pick, then
 * drives it by tray commands, controller calls or emitted tray signals. It waits with Settled or
 * WaitUntil and checks the playback state, the request counts the content server kept per file,
 * and the files left in the folder. Menu tests open the tray popup and pick an item from a timer,
 * because the popup holds the test until it closes.
 */
#include "app/InterfaceArchive.h"
#include "directory/ContentServer.h"
#include "directory/HttpFetch.h"
#include "directory/fetch_test_support.h"
#include "hosted/MediaPlayer.h"
#include "radio/EvenLoudness.h"
#include "radio/RadioFixture.h"
#include "radio/TrayIcon.h"
#include "radio/Wavelark.h"
#include "support/LocalHttpServer.h"
#include "support/TempFolder.h"
#include "support/TestStreams.h"
#include "support/Wait.h"
#include "ui/ColorStatic.h"
#include "ui/MessageDialog.h"
#include "ui/Skin.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using WavelarkTest = RadioTest;

// Path, under the server root, of the package's availability answer; a test counts requests on it
// to know the fetch is in flight before it issues play requests.
const std::string kAvailabilityFile = "/Wavelark/freechannels/package0.rd";

// The content server offers nothing at all.
class NothingOfferedTest : public RadioTest
{
protected:
    // Keeps the shared kCatalogue and changes only the second argument given to RadioTest.
    NothingOfferedTest() : RadioTest(kCatalogue, "0000") {}
};

} // namespace

// Each case runs against its own CatalogueServer whose availability answer is held, so the play
// requests arrive while the list is still unanswered. The expected results follow the answer and
// the last request, never what the list showed at the time of asking.
TEST_F(WavelarkTest, PlayRequestsBeforeTheAvailabilityAnswerWaitForItAndTheNewestWins)
{
    // Second 3 points at ((3 ^ 3) + 1234) % 4 = 2, Gamma, which the package does not offer;
    // before the answer every record of the list still looks offered.
    const struct
    {
        // Shown by SCOPED_TRACE so a failure names its case.
        const char* label;
        // Issues the case's requests against the running program's controller.
        std::function<void(ProgramGraph&)> requests;
        // Name expected in SelectedChannelName once everything has settled.
        QByteArray plays;
    } cases[] = {
        {"the tray's Random Channel",
         [](ProgramGraph& program) {
             program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
         },
         "Beta"},
        {"a random pick, then a channel by name",
         [](ProgramGraph& program) {
             program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
             program.Controller().PlayChannel("Delta", PlayMode::ByName);
         },
         "Delta"},
    };
    // Every case builds a fresh server and program and releases the program at the end, so no
    // state passes from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Lives only for this case; declared inside the loop, it outlives the program, which is
        // reset before the iteration ends.
        CatalogueServer content;
        QFile mp3(s_streams->FilePath(QStringLiteral("tone.mp3")));
        ASSERT_TRUE(mp3.open(QIODevice::ReadOnly));
        // The server hands out the ogg stream's address and the mp3's bytes; the mp3 must be
        // readable first or the case stops here.
        ASSERT_TRUE(content.Start(s_streams->Url(QStringLiteral("tone.ogg")), mp3.readAll()));
        // m_server is set from this case's root before the program starts.
        m_server =
            std::make_unique<ContentServer>(QByteArray::fromStdString(content.Root()), "3.0");
        // From here the availability answer waits until Release.
        content.HoldAvailability();
        // Returns without waiting for start-up to settle; the clock reads minute 0, second 3
        // throughout.
        ProgramGraph& program = StartWithoutWaiting([] { return ClockReading{0, 3}; });
        // Exactly one availability request seen means the fetch is outstanding, so the requests
        // below come before its answer.
        ASSERT_TRUE(WaitUntil([&] { return content.Requests(kAvailabilityFile) == 1; }, 5000));
        c.requests(program);
        // Lets the controller take up the queued requests while the answer is still held, so the
        // release comes after them.
        QCoreApplication::processEvents();
        // The availability answer goes out now; the waiting requests are resolved against it.
        content.Release();
        ASSERT_TRUE(Settled());
        EXPECT_EQ(program.Playback().SelectedChannelName(), c.plays);
        EXPECT_EQ(program.Playback().IsPlaying(), 1);
        // Gamma's stream file is never fetched, though it looked offered when the tray's pick was
        // made.
        EXPECT_EQ(content.Requests(StreamFile(3)), 0);
        // The program goes before this case's server stops at the end of the iteration.
        m_program.reset();
    }
}

TEST_F(NothingOfferedTest, ARequestThatChoosesNothingLeavesTheFetchInFlightAlone)
{
    ProgramGraph& program = Start();
    // Holds the server's answers so the Alpha fetch below stays in flight while the random pick
    // comes.
    m_content.Hold(1);
    // By name, as Resume and the saved channel do: chosen whether offered or not.
    program.Controller().PlayChannel("Alpha", PlayMode::ByName);
    // One request for Alpha's stream file proves the fetch has begun before the random pick runs.
    ASSERT_TRUE(WaitUntil([&] { return m_content.Requests(StreamFile(1)) == 1; }, 5000));
    // Nothing is offered: the random pick chooses nothing, and so cancels nothing.
    program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
    QCoreApplication::processEvents();
    // Alpha's answer goes out only after the random pick has run; Alpha still playing shows the
    // pick cancelled nothing.
    m_content.Release();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().SelectedChannelName(), "Alpha");
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
}

TEST_F(WavelarkTest, StartUpPlaysTheSavedChannelAtTheStoredVolume)
{
    // Saved channel: the package name on the first line, the channel name on the second.
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nBeta");
    // The last line, 30, is the volume the player is expected to take; the other lines are left as
    // written.
    m_folder.Write(QStringLiteral("setting.dat"), "1\n1\n0\n0\n30");
    ProgramGraph& program = Start();

    // The package folder is the server root joined with the package's path.
    EXPECT_EQ(m_program->Directory().Package().PackageFolderAddress,
              QByteArray::fromStdString(m_content.Root()) + "Wavelark/freechannels/package0");
    ASSERT_EQ(m_program->Directory().Channels().records.size(), 4u);
    // The third record is not offered, yet start-up still restores Beta.
    EXPECT_EQ(m_program->Directory().Channels().records[2].available, 0);
    // Beta's stream file is fetched once during start-up.
    EXPECT_EQ(m_content.Requests(StreamFile(2)), 1);
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Beta");
    ASSERT_NE(program.Playback().Player(), nullptr);
    EXPECT_EQ(program.Playback().Player()->Volume(), 30);
    QSignalSpy firstAudio(program.Playback().Player(), &MediaPlayer::FirstAudio);
    // The first audio may already have come before the spy was attached, so a count above zero is
    // accepted without waiting.
    EXPECT_TRUE(firstAudio.count() > 0 || firstAudio.wait(5000));
    // Starting does not rewrite the saved channel.
    EXPECT_EQ(m_folder.Read(QStringLiteral("channel.dat")), "package0\nBeta");
}

TEST_F(WavelarkTest, FirstStartWithoutFilesIsSilentAndWritesDefaultSettings)
{
    ProgramGraph& program = Start();
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
    EXPECT_TRUE(m_program->Playback().SelectedChannelName().isEmpty());
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(m_content.Requests(StreamFile(n)), 0) << n;
    // With no settings file, start-up writes the defaults: the same first four lines as above and
    // volume 50.
    EXPECT_EQ(m_folder.Read(QStringLiteral("setting.dat")), "1\n1\n0\n0\n50");
    EXPECT_EQ(program.Playback().Player()->Volume(), 50);
    // With nothing playing the tool tip is the program's name alone.
    EXPECT_EQ(program.Tray().Icon().toolTip(), QStringLiteral("Wavelark"));
}

TEST_F(WavelarkTest, StartChannelFollowsThePackageComparison)
{
    const struct
    {
        const char* file;
        const char* selected;
    } cases[] = {
        {"package3\nBeta", "Delta"}, // saved under a later package: the clock picks
        {"package0\nGone", "Alpha"}, // a name no longer listed plays the first record
        {"package\nBeta", "Beta"},   // "package0" sorts after "package": restored
    };
    // Each case writes its own saved channel and starts a new program with the clock at second 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_folder.Write(QStringLiteral("channel.dat"), c.file);
        // Minute 0, second 2: ((2 ^ 3) + 1234) % 4 = 3, Delta.
        ProgramGraph& program = Start([] { return ClockReading{0, 2}; });
        EXPECT_EQ(program.Playback().SelectedChannelName(), c.selected);
        EXPECT_EQ(program.Playback().IsPlaying(), 1);
        // Whatever the start chose, the saved channel stays as it was.
        EXPECT_EQ(m_folder.Read(QStringLiteral("channel.dat")), c.file);
        // Releases the program so the next case starts from its own file.
        m_program.reset();
    }
}

TEST_F(WavelarkTest, StopOrResumeStopsThenFetchesAndPlaysTheSameChannelAgain)
{
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nDelta");
    ProgramGraph& program = Start();
    ASSERT_EQ(program.Playback().IsPlaying(), 1);

    // The first toggle stops; the channel stays selected for Resume.
    program.Controller().RunTrayCommand(CWavelark::kCommandStopResume);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Delta");

    // Attached before Resume so that only audio from the new fetch counts.
    QSignalSpy firstAudio(program.Playback().Player(), &MediaPlayer::FirstAudio);
    program.Controller().RunTrayCommand(CWavelark::kCommandStopResume);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    // Two requests for Delta's stream file, one at start-up and one at Resume: Resume fetches
    // again.
    EXPECT_EQ(m_content.Requests(StreamFile(4)), 2);
    EXPECT_TRUE(firstAudio.wait(5000));
}

TEST_F(WavelarkTest, ToggleMuteFollowsThePlayer)
{
    ProgramGraph& program = Start();
    program.Controller().ToggleMute();
    // IsMuted reports 1 or 0, matching the player's own mute flag.
    EXPECT_EQ(program.Playback().IsMuted(), 1);
    EXPECT_TRUE(program.Playback().Player()->Muted());
    program.Controller().ToggleMute();
    EXPECT_EQ(program.Playback().IsMuted(), 0);
    EXPECT_FALSE(program.Playback().Player()->Muted());
}

TEST_F(WavelarkTest, RandomChannelFromTheTrayPlaysAnOfferedChannel)
{
    // Second 3 points at ((3 ^ 3) + 1234) % 4 = 2, Gamma, which is not offered; the next second
    // points at ((4 ^ 3) + 1234) % 4 = 1, Beta.
    ProgramGraph& program = Start([] { return ClockReading{0, 3}; });
    program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Beta");
    // Beta's stream file fetched once, by the tray's pick.
    EXPECT_EQ(m_content.Requests(StreamFile(2)), 1);
    // The tray's pick does not become the saved channel.
    EXPECT_FALSE(m_folder.Exists(QStringLiteral("channel.dat")));
}

TEST_F(WavelarkTest, AnUnreachableChannelShowsTheMessageOnceAndKeepsRunning)
{
    m_content.SetStreamFilesDown(true);
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nAlpha");
    // Make builds the program without starting it, so AnswerMessages is in place before the first
    // message can open.
    Make(TestOptions());
    AnswerMessages();
    m_program->Start();
    ASSERT_TRUE(Settled());
    ASSERT_EQ(m_messages.size(), 1u);
    // The message appears once, although playback fails during start-up.
    EXPECT_EQ(m_messages[0], "We are unable to access Channel Information at this time");
    EXPECT_EQ(m_program->Playback().IsPlaying(), 0);
    // The saved channel stays selected even though nothing plays.
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Alpha");
}

TEST_F(WavelarkTest, ExitReleasesTheListAndAsksToQuit)
{
    ProgramGraph& program = Start();
    // Attached before the command, so the single emission is counted.
    QSignalSpy quit(&program.Controller(), &CWavelark::QuitRequested);
    program.Controller().RunTrayCommand(CWavelark::kCommandExit);
    EXPECT_EQ(quit.count(), 1);
    // Exit empties the channel list and hides the tray icon.
    EXPECT_TRUE(m_program->Directory().Channels().records.empty());
    EXPECT_FALSE(program.Tray().Icon().isVisible());
}

TEST_F(WavelarkTest, AMissingArchiveStartsWithAnEmptyListAndPlaysNothing)
{
    // Points at a file never written in the temporary folder.
    m_archive = LoadInterfaceArchive(m_folder.FilePath(QStringLiteral("Interface/none.int")));
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nBeta");
    ProgramGraph& program = Start();
    EXPECT_TRUE(m_program->Directory().Channels().records.empty());
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
    // With an empty list the random pick finds nothing to play and selects nothing.
    program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
    EXPECT_TRUE(m_program->Playback().SelectedChannelName().isEmpty());
}

TEST_F(WavelarkTest, TrayAnimationCyclesThroughFiveFrames)
{
    ProgramGraph& program = Start();
    // The picture the notification area is given after each tick: five different ones, then
    // the first again.
    std::vector<QImage> shown;
    // Seven ticks: five frames, then two more to show that the cycle starts over at the first.
    for (int tick = 0; tick < 7; ++tick) {
        program.Controller().AnimateTrayIcon();
        // Rendered at a fixed size so the images can be compared pixel for pixel.
        shown.push_back(program.Tray().Icon().icon().pixmap(QSize(22, 22)).toImage());
        ASSERT_FALSE(shown.back().isNull());
    }
    // Each pair among the first five frames must differ.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b)
            EXPECT_NE(shown[a], shown[b]) << "frames " << a << " and " << b;
    EXPECT_EQ(shown[5], shown[0]);
    EXPECT_EQ(shown[6], shown[1]);
}

TEST_F(WavelarkTest, ClickingTheTrayIconOffersTheMenuAndRunsTheChosenCommand)
{
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nBeta");
    ProgramGraph& program = Start();
    ASSERT_EQ(program.Playback().IsPlaying(), 1);

    QStringList shown;
    // The popup runs its own loop while it is open, so this timer fires while the menu is shown
    // and reads its items.
    QTimer::singleShot(100, [&shown] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? QStringLiteral("--") : action->text());
        // WAVELARK_RENDER_DIR=folder keeps pictures of the menu and its submenu to look at.
        if (const QString dir = qEnvironmentVariable("WAVELARK_RENDER_DIR"); !dir.isEmpty()) {
            menu->grab().save(dir + QStringLiteral("/tray-menu.png"));
            for (QAction* action : menu->actions()) {
                if (QMenu* sub = action->menu()) {
                    sub->adjustSize();
                    sub->grab().save(dir + QStringLiteral("/tray-menu-") + action->text() +
                                     QStringLiteral(".png"));
                }
            }
        }
        // Index 2 is Stop/Resume in the expected list below, separators included.
        menu->setActiveAction(menu->actions().at(2)); // "Stop/Resume"
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Closes any popup still open after three seconds so the test cannot hang on it.
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // A click on the tray icon opens the menu; the timers above act on it.
    Q_EMIT program.Tray().Clicked();
    EXPECT_TRUE(WaitUntil([&] { return program.Playback().IsPlaying() == 0; }, 5000));

    // Separators are recorded as "--" so that their positions are checked too.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Open"), QStringLiteral("Random Channel"),
                                  QStringLiteral("Stop/Resume"), QStringLiteral("--"),
                                  QStringLiteral("Pause"), QStringLiteral("Back to live"),
                                  QStringLiteral("Record"), QStringLiteral("--"),
                                  QStringLiteral("Sleep timer"), QStringLiteral("Recent titles"),
                                  QStringLiteral("--"), QStringLiteral("Title notifications"),
                                  QStringLiteral("Even loudness"), QStringLiteral("--"),
                                  QStringLiteral("About us"), QStringLiteral("Exit")}));
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
}

// "Even loudness" is a check item, ticked by default; choosing it turns levelling off for the
// player and keeps that in "wavelark.ini".
TEST_F(WavelarkTest, EvenLoudnessIsACheckItemKeptInTheOptionsFile)
{
    ProgramGraph& program = Start();
    // Levelling returns a pointer, tested here for non-null; IsOn on it is read below.
    ASSERT_TRUE(program.Playback().Levelling());
    EXPECT_TRUE(program.Playback().Player()->EvenLoudness());

    QString text;
    bool checkable = false;
    bool checked = false;
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* item = nullptr;
        for (QAction* action : menu->actions()) {
            // Found by its command number in the item's data rather than by its text.
            if (action->data().toInt() == CWavelark::kCommandEvenLoudness)
                item = action;
        }
        if (!item)
            return;
        text = item->text();
        checkable = item->isCheckable();
        checked = item->isChecked();
        // WAVELARK_RENDER_DIR=folder keeps a picture of the menu to look at.
        const QString renderDir = qEnvironmentVariable("WAVELARK_RENDER_DIR");
        if (!renderDir.isEmpty())
            menu->grab().save(renderDir + QStringLiteral("/tray-menu.png"));
        menu->setActiveAction(item);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    Q_EMIT program.Tray().Clicked();
    EXPECT_TRUE(WaitUntil([&] { return !program.Playback().Levelling()->IsOn(); }, 5000));

    EXPECT_EQ(text, QStringLiteral("Even loudness"));
    EXPECT_TRUE(checkable);
    // Read before the item was chosen: ticked by default.
    EXPECT_TRUE(checked);
    EXPECT_FALSE(program.Playback().Player()->EvenLoudness());
    EXPECT_TRUE(m_folder.Read(QStringLiteral("wavelark.ini")).contains("EvenLoudness=false"));
    // And back on from the menu's command.
    program.Controller().RunTrayCommand(CWavelark::kCommandEvenLoudness);
    EXPECT_TRUE(program.Playback().Player()->EvenLoudness());
    EXPECT_TRUE(m_folder.Read(QStringLiteral("wavelark.ini")).contains("EvenLoudness=true"));
}

// "Pause" is a check item that holds the audio while the stream is received on; "Back to
// live" is enabled only while behind live. Both keep the stream: no new request is made.
TEST_F(WavelarkTest, PauseAndBackToLiveHoldAndReleaseTheLiveStream)
{
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nBeta");
    ProgramGraph& program = Start();
    QSignalSpy firstAudio(program.Playback().Player(), &MediaPlayer::FirstAudio);
    // Waits for audio so there is a live stream to hold.
    ASSERT_TRUE(firstAudio.wait(5000));

    // The menu as it opens: what each time-shift item shows.
    struct Shown
    {
        bool pauseCheckable = false;
        bool pauseChecked = false;
        bool backEnabled = false;
    };
    // The tray's menu opens after the click has been told from a double click: the item is
    // chosen once it shows, and what it showed is kept here.
    const auto chooseFromMenu = [&](int command, Shown& shown) {
        bool chosenOnce = false;
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // chosenOnce keeps a later tick from choosing again while the popup is closing.
            if (!menu || chosenOnce)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->data().toInt() == CWavelark::kCommandPause) {
                    shown.pauseCheckable = action->isCheckable();
                    shown.pauseChecked = action->isChecked();
                }
                if (action->data().toInt() == CWavelark::kCommandBackToLive)
                    shown.backEnabled = action->isEnabled();
                if (action->data().toInt() == command)
                    chosen = action;
            }
            if (const QString dir = qEnvironmentVariable("WAVELARK_RENDER_DIR"); !dir.isEmpty())
                menu->grab().save(dir + QStringLiteral("/tray-menu-timeshift-%1.png").arg(command));
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
            chosenOnce = true;
        });
        // poll is local to the lambda, so it stops when the call returns.
        poll.start();
        Q_EMIT program.Tray().Clicked();
        EXPECT_TRUE(WaitUntil([&] { return chosenOnce; }, 5000));
        // Closes anything the choice left open before the next step.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };

    // Counts time-shift changes: one for Pause, one for Back to live.
    QSignalSpy changed(&program.Playback(), &RadioPlayback::TimeShiftChanged);
    Shown live;
    chooseFromMenu(CWavelark::kCommandPause, live);
    ASSERT_TRUE(WaitUntil([&] { return program.Playback().IsPaused(); }, 5000));
    EXPECT_TRUE(live.pauseCheckable);
    EXPECT_FALSE(live.pauseChecked);
    // While live, Back to live is disabled.
    EXPECT_FALSE(live.backEnabled);
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    // Still playing, yet behind live: the stream goes on being received while the audio is held.
    EXPECT_TRUE(program.Playback().IsBehindLive());

    Shown paused;
    chooseFromMenu(CWavelark::kCommandBackToLive, paused);
    ASSERT_TRUE(WaitUntil([&] { return !program.Playback().IsBehindLive(); }, 5000));
    EXPECT_TRUE(paused.pauseChecked);
    EXPECT_TRUE(paused.backEnabled);
    EXPECT_FALSE(program.Playback().IsPaused());
    EXPECT_EQ(changed.count(), 2);
    // Beta's stream was requested once: pausing and going back to live reuse it.
    EXPECT_EQ(m_content.Requests(StreamFile(2)), 1);

    // Stop ends the time-shift, and its buffer with it.
    program.Controller().RunTrayCommand(CWavelark::kCommandStopResume);
    // Stopping removes the time-shift buffer folder.
    EXPECT_FALSE(QFileInfo::exists(m_folder.FilePath(QStringLiteral("cache/wavelark"))));
}

TEST_F(WavelarkTest, ClicksOnlyRaiseTheRadioWindowWhileItIsOpen)
{
    ProgramGraph& program = Start();
    // The Open command creates the window; OpenRadioWindow then returns it.
    program.Controller().RunTrayCommand(CWavelark::kCommandOpen);
    CStation* radioWindow = program.Windows().OpenRadioWindow();
    ASSERT_TRUE(radioWindow);
    // No menu may open: a popup would block here until the guard timer closes it.
    bool menuOpened = false;
    // Records any popup seen 200 ms after the clicks and closes it so the test goes on.
    QTimer::singleShot(200, [&menuOpened] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuOpened = true;
            popup->close();
        }
    });
    Q_EMIT program.Tray().Clicked();
    Q_EMIT program.Tray().DoubleClicked();
    // A menu would be up well within this bound, even on a loaded machine.
    EXPECT_FALSE(WaitUntil(
        [&menuOpened] { return menuOpened || QApplication::activePopupWidget() != nullptr; },
        2000));
    EXPECT_FALSE(menuOpened);
    // Only the one window: the double click opened no second one.
    EXPECT_EQ(program.Windows().OpenRadioWindow(), radioWindow);
    // Rejecting the dialog closes it, and OpenRadioWindow then gives nullptr.
    radioWindow->reject();
    EXPECT_EQ(program.Windows().OpenRadioWindow(), nullptr);
}

TEST_F(WavelarkTest, ExitChosenWhileTheMessageIsOpenEndsCleanly)
{
    // The message stays open while the program goes on; the tray's Exit may come meanwhile and
    // release the list.
    m_content.SetStreamFilesDown(true);
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nAlpha");
    Make(TestOptions());
    QSignalSpy quit(&m_program->Controller(), &CWavelark::QuitRequested);
    // Parented to the controller, so it goes away with the program.
    auto* timer = new QTimer(&m_program->Controller());
    // Every 20 ms: once the message is open, Exit is run and only then is the message accepted.
    QObject::connect(timer, &QTimer::timeout, [this] {
        if (CMessage* message = OpenMessage()) {
            m_program->Controller().RunTrayCommand(CWavelark::kCommandExit);
            message->accept();
        }
    });
    timer->start(20);
    m_program->Start();
    // Start-up here includes the failed fetch and the message, hence the long bound.
    ASSERT_TRUE(WaitUntil([&quit] { return quit.count() > 0; }, 20000));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(m_program->Playback().IsPlaying(), 0);
    // Exit released the list although the message was still open when it came.
    EXPECT_TRUE(m_program->Directory().Channels().records.empty());
}

TEST_F(WavelarkTest, AChannelThatCannotBeFetchedStopsTheOldOneAndResumeRetriesIt)
{
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nDelta");
    // Second 0 points at ((0 ^ 3) + 1234) % 4 = 1, Beta.
    ProgramGraph& program = Start([] { return ClockReading{0, 0}; });
    ASSERT_EQ(program.Playback().IsPlaying(), 1);
    // Set after start-up, so only the message from the failed pick is recorded.
    AnswerMessages();

    m_content.SetStreamFilesDown(true);
    // At second 0 the pick is Beta, whose stream file now cannot be fetched.
    program.Controller().RunTrayCommand(CWavelark::kCommandRandom);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_messages.size(), 1u);
    // What played belonged to Delta: it stops, and the state says so.
    EXPECT_EQ(program.Playback().IsPlaying(), 0);
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Beta");
    // The failure leaves the player unmuted.
    EXPECT_FALSE(program.Playback().Player()->Muted());

    m_content.SetStreamFilesDown(false);
    program.Controller().RunTrayCommand(CWavelark::kCommandStopResume);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    EXPECT_EQ(m_program->Playback().SelectedChannelName(), "Beta");
    // Beta's stream file was requested twice: by the failed pick and by Resume.
    EXPECT_EQ(m_content.Requests(StreamFile(2)), 2);
}

TEST_F(WavelarkTest, ExitWhileTheServerHasNotAnsweredAtStartUpDoesNotWaitForIt)
{
    // A server that takes the connection and never answers: the availability fetch would wait
    // for its whole bound.
    fetchtest::SilentServer silent;
    ASSERT_GT(silent.Port(), 0);
    // Points the program at the silent server instead of the fixture's content server.
    const ContentServer server(fetchtest::Address(silent.Port(), "/"), "3.0");
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nBeta");
    // Built directly with this server, since start-up here never settles.
    m_program = std::make_unique<ProgramGraph>(m_skin, server, m_archive, TestOptions());
    m_program->Start();
    ASSERT_TRUE(WaitUntil([&] { return silent.Accepted() > 0; }, 5000));
    // The program is still busy with the unanswered fetch when Exit comes.
    ASSERT_TRUE(m_program->Playback().IsBusy());

    QElapsedTimer clock;
    clock.start();
    // Exit and the program's release are both timed by clock.
    m_program->Controller().Exit();
    m_program.reset();
    // Well inside the fetch's own bound: the way out cancels it instead of waiting.
    EXPECT_LT(clock.elapsed(), kEntryFetchSettings.attemptTimeoutMs / 2);
}
