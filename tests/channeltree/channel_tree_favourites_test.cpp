// The channel tree's context menu and the favourites under "My Channels".

#include "channeltree/ChannelTreeFixture.h"

TEST_F(ChannelTreeTest, ContextMenuAddsTheChannelUnderThePointerToMyChannels)
{
    struct Step
    {
        const char* target; // a channel, "root" or "empty"
        MenuAnswer answer;
        QByteArray favourites; // FavouritesText afterwards
    };
    const struct
    {
        const char* label;
        std::vector<Step> steps;
        QByteArray file; // "favoutites.dat" at the end; null when it must not exist
    } cases[] = {
        {"one channel", {{"Jazz", MenuAnswer::Choose, "Jazz#"}}, "Jazz#"},
        {"two channels in order",
         {{"Rock Antenne", MenuAnswer::Choose, "Rock Antenne#"},
          {"Jazz", MenuAnswer::Choose, "Rock Antenne#Jazz#"}},
         "Rock Antenne#Jazz#"},
        {"the same channel twice",
         {{"Jazz", MenuAnswer::Choose, "Jazz#"}, {"Jazz", MenuAnswer::Choose, "Jazz#"}},
         "Jazz#"},
        {"a name inside a favourite's longer name is a name of its own",
         {{"Jazz Classics", MenuAnswer::Choose, "Jazz Classics#"},
          {"Jazz", MenuAnswer::Choose, "Jazz Classics#Jazz#"},
          {"Jazz", MenuAnswer::Choose, "Jazz Classics#Jazz#"}},
         "Jazz Classics#Jazz#"},
        {"the shorter name first, then the longer",
         {{"Jazz", MenuAnswer::Choose, "Jazz#"},
          {"Jazz Classics", MenuAnswer::Choose, "Jazz#Jazz Classics#"}},
         "Jazz#Jazz Classics#"},
        {"catalogue bytes are kept",
         {{"Caf\xE9 \x81", MenuAnswer::Choose, "Caf\xE9 \x81#"}},
         "Caf\xE9 \x81#"},
        {"a parent item", {{"root", MenuAnswer::Choose, ""}}, QByteArray()},
        {"outside any item the menu opens and does nothing",
         {{"empty", MenuAnswer::Choose, ""}},
         QByteArray()},
        {"the menu cancelled", {{"Jazz", MenuAnswer::Cancel, ""}}, QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder folder;
        m_directory.ReadFavouritesFile(); // none in the fresh folder
        for (const Step& step : c.steps) {
            const QByteArray target(step.target);
            const QPoint pos = target == "root"    ? CentreOf(m_root)
                               : target == "empty" ? EmptySpace()
                                                   : CentreOf(Item(target));
            m_starts.clear();
            RightClickAndAnswer(pos, step.answer);
            EXPECT_EQ(m_directory.FavouritesText(), step.favourites);
            EXPECT_TRUE(m_starts.empty());
        }
        EXPECT_EQ(folder.Read(kFavourites), c.file);
        // Written whole under its own name: no temporary file is left beside it.
        const QStringList files = QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, c.file.isNull() ? QStringList() : QStringList{kFavourites});
    }
}

TEST_F(ChannelTreeTest, FavouritesOfAnEarlierRunAreKeptAndAddedTo)
{
    m_folder.Write(kFavourites, "Old One#Old Two#a damaged tail");
    m_directory.ReadFavouritesFile();
    RightClickAndAnswer(CentreOf(Item("Jazz")), MenuAnswer::Choose);
    EXPECT_EQ(m_folder.Read(kFavourites), QByteArrayLiteral("Old One#Old Two#Jazz#"));
}

TEST_F(ChannelTreeTest, RemoveFromMyChannelsIsEnabledOnAFavouriteOnly)
{
    m_folder.Write(kFavourites, "Jazz Classics#Rock Antenne#");
    m_directory.ReadFavouritesFile();
    QSignalSpy changed(&m_directory, &ChannelDirectory::FavouritesChanged);
    // Jazz is only a part of a favourite's name; the root and empty space are no channels.
    EXPECT_FALSE(RightClickAndAnswer(CentreOf(Item("Jazz")), MenuAnswer::Remove));
    EXPECT_FALSE(RightClickAndAnswer(CentreOf(m_root), MenuAnswer::Remove));
    EXPECT_FALSE(RightClickAndAnswer(EmptySpace(), MenuAnswer::Remove));
    EXPECT_EQ(m_directory.FavouritesText(), "Jazz Classics#Rock Antenne#");
    EXPECT_EQ(m_folder.Read(kFavourites), "Jazz Classics#Rock Antenne#");
    EXPECT_EQ(changed.count(), 0);

    EXPECT_TRUE(RightClickAndAnswer(CentreOf(Item("Jazz Classics")), MenuAnswer::Remove));
    EXPECT_EQ(m_directory.FavouritesText(), "Rock Antenne#");
    EXPECT_EQ(m_folder.Read(kFavourites), "Rock Antenne#");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(m_starts.empty());

    // Added back from the same menu, at the end.
    EXPECT_FALSE(RightClickAndAnswer(CentreOf(Item("Jazz Classics")), MenuAnswer::Choose));
    EXPECT_EQ(m_folder.Read(kFavourites), "Rock Antenne#Jazz Classics#");
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ChannelTreeTest, AddToMyChannelsIsGreyedForANameTheFileCannotHold)
{
    // "#" ends an entry of the favourites file, so such a name can never be a favourite.
    QTreeWidgetItem* hashed = m_tree->AddChannel(m_root, "Radio #1");
    QSignalSpy changed(&m_directory, &ChannelDirectory::FavouritesChanged);
    RightClickAndAnswer(CentreOf(hashed), MenuAnswer::Choose, false);
    EXPECT_EQ(m_directory.FavouritesText(), "");
    EXPECT_FALSE(m_folder.Exists(kFavourites));
    EXPECT_EQ(changed.count(), 0);
    // Every other channel, the root and empty space keep it enabled.
    RightClickAndAnswer(CentreOf(Item("Jazz")), MenuAnswer::Cancel, true);
    RightClickAndAnswer(CentreOf(m_root), MenuAnswer::Cancel, true);
}
