/*
 * Runs the whole program through the RadioFixture and checks how it keeps song titles. It covers:
 * ICY titles from the served stream landing in history.txt and in a Recent titles submenu, that
 * submenu keeping at most kRecentCount items, the title-notification option persisting in
 * wavelark.ini, the tray menu and icon showing recording, and a recording into a folder that
 * cannot be made ending with one message. Each test writes files into m_folder and sets the
 * content server's stream and title before Start, then polls the history, the menus or the
 * recording state.
 */
#include "hosted/StreamRecorder.h"
#include "radio/RadioFixture.h"
#include "radio/TitleKeeping.h"
#include "radio/TrayIcon.h"
#include "radio/Wavelark.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {

// Turns a menu into one string per action, with separators as "--", so a whole menu layout can be
// compared in a single EXPECT_EQ.
QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--") : action->text());
    return texts;
}

// Spaced em dash joining title and channel name in each Recent titles item, as in "Next Song —
// Alpha".
const QString kDash = QStringLiteral(" \u2014 ");

} // namespace

// Adds nothing to RadioTest; it only gives these tests their own suite name.
class TitleKeepingTest : public RadioTest
{
};

TEST_F(TitleKeepingTest, TitlesHeardGoToTheHistoryAndTheRecentTitlesMenu)
{
    m_content.SetStream(1, m_content.IcyUrl());
    // The ampersand checks both the history file, which keeps it as is, and the menu, where it
    // must not become a shortcut mark.
    m_content.SetIcyTitle("Artist & Band - Song");
    // One title of an earlier run, and a damaged end that is never trusted.
    m_folder.Write(QStringLiteral("history.txt"),
                   "2026-12-10 22:00:00\tBeta\tYesterday's Song\n2026-12-10 22:0");
    // Names Alpha, the channel name every new history line below is expected to carry.
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nAlpha");
    ProgramGraph& program = Start();
    TitleKeeping& titles = program.Titles();

    // Two entries: the earlier run's line and the title now heard. The damaged tail must not count
    // as an entry.
    EXPECT_TRUE(WaitUntil([&] { return titles.History().Entries().size() == 2; }, 10000));
    const QList<QByteArray> lines = m_folder.Read(QStringLiteral("history.txt")).split('\n');
    // Three pieces after splitting on newlines: two whole lines and the empty piece after the
    // final newline, so the damaged tail is gone from the file.
    ASSERT_EQ(lines.size(), 3) << m_folder.Read(QStringLiteral("history.txt")).constData();
    EXPECT_EQ(lines[0], "2026-12-10 22:00:00\tBeta\tYesterday's Song");
    // Time stamp in the form digits-digits-digits digits:digits:digits, then tab, channel and
    // title, matching the earlier run's line.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\tAlpha\\t"
                                          "Artist & Band - Song$"))
            .match(QString::fromUtf8(lines[1]))
            .hasMatch())
        << lines[1].constData();
    EXPECT_EQ(lines[2], "");

    // The served stream ends after a few seconds and is fetched again, with the next title.
    m_content.SetIcyTitle("Artist - Second Song");
    // The longer bound lets the short served stream end and be fetched again with the new title.
    EXPECT_TRUE(WaitUntil([&] { return titles.History().Entries().size() == 3; }, 20000));
    const QList<QByteArray> later = m_folder.Read(QStringLiteral("history.txt")).split('\n');
    ASSERT_EQ(later.size(), 4);
    // New titles are appended; the line written earlier stays unchanged.
    EXPECT_EQ(later[1], lines[1]);
    EXPECT_TRUE(later[2].endsWith("\tAlpha\tArtist - Second Song")) << later[2].constData();

    QMenu menu;
    // Added to an empty menu, the items come between separators; index 3 is the Recent titles
    // submenu and index 5 the notifications switch.
    titles.AddMenuItems(menu);
    EXPECT_EQ(Texts(menu),
              (QStringList{QStringLiteral("--"), QStringLiteral("Record"), QStringLiteral("--"),
                           QStringLiteral("Recent titles"), QStringLiteral("--"),
                           QStringLiteral("Title notifications"), QStringLiteral("--")}));
    QMenu* recent = menu.actions().at(3)->menu();
    ASSERT_NE(recent, nullptr);
    // Newest first; "&" shown as it is, not as a shortcut mark.
    EXPECT_EQ(
        Texts(*recent),
        (QStringList{QStringLiteral("Artist - Second Song") + kDash + QStringLiteral("Alpha"),
                     QStringLiteral("Artist && Band - Song") + kDash + QStringLiteral("Alpha"),
                     QStringLiteral("Yesterday's Song") + kDash + QStringLiteral("Beta")}));
    // The second item is the first stream title. Its action copies the bare title, with a single
    // ampersand and without the channel.
    recent->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Artist & Band - Song"));

    // A new title reaches a menu that is kept (as a status-notifier host keeps it).
    titles.History().Add(QStringLiteral("Alpha"), QStringLiteral("Next Song"));
    // Four items now: the submenu built before the Add was updated in place.
    EXPECT_EQ(recent->actions().size(), 4);
    EXPECT_EQ(recent->actions().at(0)->text(),
              QStringLiteral("Next Song") + kDash + QStringLiteral("Alpha"));
}

// With no history the submenu holds one disabled placeholder; with more titles than kRecentCount
// it shows only the newest.
TEST_F(TitleKeepingTest, EmptyHistoryShowsOneGreyedItemAndKeepsTenAtMost)
{
    ProgramGraph& program = Start();
    QMenu menu;
    program.Titles().AddMenuItems(menu);
    QMenu* recent = menu.actions().at(3)->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(Texts(*recent), QStringList{QStringLiteral("No titles yet")});
    EXPECT_FALSE(recent->actions().at(0)->isEnabled());

    // Twelve titles in, ten shown, newest first: from Song 12 down to Song 3, since 12 − 10 + 1 =
    // 3.
    for (int i = 1; i <= 12; ++i)
        program.Titles().History().Add(QStringLiteral("Beta"), QStringLiteral("Song %1").arg(i));
    const QStringList shown = Texts(*recent);
    ASSERT_EQ(shown.size(), TitleKeeping::kRecentCount);
    EXPECT_EQ(shown.first(), QStringLiteral("Song 12") + kDash + QStringLiteral("Beta"));
    EXPECT_EQ(shown.last(), QStringLiteral("Song 3") + kDash + QStringLiteral("Beta"));
}

// The option is switched on in a first program, then must still be on in a second program started
// on the same folder.
TEST_F(TitleKeepingTest, TitleNotificationsAreOffByDefaultAndKeptInTheOptionsFile)
{
    {
        ProgramGraph& program = Start();
        QMenu menu;
        program.Titles().AddMenuItems(menu);
        QAction* item = menu.actions().at(5);
        ASSERT_EQ(item->text(), QStringLiteral("Title notifications"));
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->isChecked());
        // Triggering the checkable item turns it on, and the option is written to wavelark.ini at
        // once.
        item->trigger();
        EXPECT_TRUE(program.Titles().TitleNotifications());
        EXPECT_TRUE(
            m_folder.Read(QStringLiteral("wavelark.ini")).contains("TitleNotifications=true"));
        // Ends the first program inside the block, so the next Start reads the saved file.
        m_program.reset();
    }
    ProgramGraph& again = Start();
    EXPECT_TRUE(again.Titles().TitleNotifications());
    // "setting.dat" keeps its five lines.
    EXPECT_EQ(m_folder.Read(QStringLiteral("setting.dat")).count('\n'), 4);
}

TEST_F(TitleKeepingTest, TrayMenuShowsRecordingAndRecentTitles)
{
    m_content.SetStream(1, m_content.IcyUrl());
    m_content.SetIcyTitle("Artist - First Song");
    // The music folder as a desktop names it.
    m_folder.Write(QStringLiteral("config/user-dirs.dirs"),
                   "XDG_MUSIC_DIR=\"" + m_folder.FilePath(QStringLiteral("Music")).toUtf8() +
                       "\"\n");
    // Points the desktop configuration at the folder above, so the program reads that
    // user-dirs.dirs; the guard unsets the variable however the test ends.
    qputenv("XDG_CONFIG_HOME", m_folder.FilePath(QStringLiteral("config")).toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nAlpha");
    ProgramGraph& program = Start();
    TitleKeeping& titles = program.Titles();
    // Waits for the first stream title before adding one of another channel, so the submenu has
    // two.
    ASSERT_TRUE(WaitUntil([&] { return titles.History().Entries().size() == 1; }, 10000));
    titles.History().Add(QStringLiteral("Beta"), QStringLiteral("Someone - Another Song"));

    // Ticked while playing: the tool tip's last line and the icon tell it.
    const QImage plain = program.Tray().Icon().icon().pixmap(QSize(32, 32)).toImage();
    titles.SetRecording(true);
    EXPECT_TRUE(titles.IsRecording());
    EXPECT_TRUE(program.Tray().Icon().toolTip().endsWith(QStringLiteral("\nRecording")))
        << program.Tray().Icon().toolTip().toStdString();
    const QImage dotted = program.Tray().Icon().icon().pixmap(QSize(32, 32)).toImage();
    EXPECT_NE(plain, dotted);
    // Pixel (25, 25) of the 32×32 icon must be exactly (220, 0, 0).
    EXPECT_EQ(QColor(dotted.pixel(25, 25)), QColor(220, 0, 0));

    QStringList shown;
    QImage menuPicture;
    QImage submenuPicture;
    // Runs after Clicked has opened the popup. It records each item, marking checked ones with "
    // [x]", then opens Recent titles beside its item, grabs both menus and closes them. If no
    // popup is active, shown stays empty and the wait below fails.
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            shown << (action->isSeparator() ? QStringLiteral("--") : action->text());
            if (action->isCheckable() && action->isChecked())
                shown.last() += QStringLiteral(" [x]");
        }
        QAction* recent = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Recent titles"))
                recent = action;
        }
        if (!recent || !recent->menu())
            return;
        menu->setActiveAction(recent);
        recent->menu()->popup(menu->mapToGlobal(menu->actionGeometry(recent).topRight()));
        menuPicture = menu->grab().toImage();
        submenuPicture = recent->menu()->grab().toImage();
        recent->menu()->close();
        menu->close();
    });
    Q_EMIT program.Tray().Clicked();
    ASSERT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }, 5000));
    // Record is checked because recording was switched on above; Even loudness is also expected
    // checked.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Open"), QStringLiteral("Random Channel"),
                                  QStringLiteral("Stop/Resume"), QStringLiteral("--"),
                                  QStringLiteral("Pause"), QStringLiteral("Back to live"),
                                  QStringLiteral("Record [x]"), QStringLiteral("--"),
                                  QStringLiteral("Sleep timer"), QStringLiteral("Recent titles"),
                                  QStringLiteral("--"), QStringLiteral("Title notifications"),
                                  QStringLiteral("Even loudness [x]"), QStringLiteral("--"),
                                  QStringLiteral("About us"), QStringLiteral("Exit")}));
    ASSERT_FALSE(menuPicture.isNull());
    ASSERT_FALSE(submenuPicture.isNull());

    // WAVELARK_RENDER_DIR=folder keeps pictures of the menu and its submenu to look at.
    const QString renderDir = qEnvironmentVariable("WAVELARK_RENDER_DIR");
    if (!renderDir.isEmpty()) {
        menuPicture.save(renderDir + QStringLiteral("/tray-menu.png"));
        submenuPicture.save(renderDir + QStringLiteral("/tray-menu-recent-titles.png"));
        dotted.save(renderDir + QStringLiteral("/tray-icon-recording.png"));
    }

    // One second of recording, so the file has bytes in it before Stop.
    QTest::qWait(1000);
    // Stop ends the recording; the file holds the stream's bytes under the channel's folder.
    program.Controller().StopOrResume();
    EXPECT_FALSE(titles.IsRecording());
    EXPECT_FALSE(program.Tray().Icon().toolTip().contains(QStringLiteral("Recording")));
    // Flushed before the folder is listed, so the file the recorder wrote is there to be found.
    titles.Recorder()->Flush();
    const QStringList files =
        QDir(m_folder.FilePath(QStringLiteral("Music/Wavelark/Alpha"))).entryList(QDir::Files);
    // A reconnect of the short test stream may have begun a second file.
    ASSERT_GE(files.size(), 1);
    // The file name ends with the stream title that was current when recording began.
    EXPECT_TRUE(files[0].endsWith(QStringLiteral(" - Artist - First Song.mp3")))
        << files[0].toStdString();
}

// The music folder lies below a plain file, so recording can't start. The program must end it with
// exactly one message and go on playing.
TEST_F(TitleKeepingTest, AFolderThatCannotBeWrittenEndsTheRecordingWithOneMessage)
{
    m_content.SetStream(1, m_content.IcyUrl());
    m_content.SetIcyTitle("Artist - Song");
    // The music folder lies below a plain file: no folder can be made there, even by root.
    m_folder.Write(QStringLiteral("not-a-folder"), "x");
    m_folder.Write(QStringLiteral("config/user-dirs.dirs"),
                   "XDG_MUSIC_DIR=\"" +
                       m_folder.FilePath(QStringLiteral("not-a-folder/Music")).toUtf8() + "\"\n");
    qputenv("XDG_CONFIG_HOME", m_folder.FilePath(QStringLiteral("config")).toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
    m_folder.Write(QStringLiteral("channel.dat"), "package0\nAlpha");
    ProgramGraph& program = Start();
    AnswerMessages();
    TitleKeeping& titles = program.Titles();
    // IsPlaying is compared with 1 here and again after the failure, so the failed recording must
    // leave playback unchanged.
    ASSERT_EQ(program.Playback().IsPlaying(), 1);

    titles.SetRecording(true);
    // First the message, then the recording state turned off.
    EXPECT_TRUE(WaitUntil([&] { return !m_messages.empty(); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return !titles.IsRecording(); }, 5000));
    // More stream bytes and titles come; the recording stays ended and says nothing more.
    QTest::qWait(1500);
    // Still one message after more stream bytes and titles came in.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], QByteArray(TitleKeeping::kRecordingFailedMessage));
    EXPECT_EQ(program.Playback().IsPlaying(), 1);
    EXPECT_FALSE(program.Tray().Icon().toolTip().contains(QStringLiteral("Recording")));
}
