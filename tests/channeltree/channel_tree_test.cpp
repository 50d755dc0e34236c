// What a click, a key or the program itself starts in the channel tree.

#include "channeltree/ChannelTreeFixture.h"

namespace {

// One row of the table below: act performs a user action on the fixture, and starts lists the
// channel names m_starts must hold afterwards, in order and with repeats counted, so two equal
// names mean two starts.
struct ClickCase
{
    const char* label;
    const char* marked; // the channel shown as selected beforehand, or nullptr
    std::function<void(ChannelTreeTest&)> act;
    Names starts;
};

} // namespace

TEST_F(ChannelTreeTest, UserClicksStartTheSelectedChannelAndParentsNothing)
{
    // Returns an act that gives the tree focus and sends it one press and release of k, so the
    // keyboard rows share a single lambda.
    const auto key = [](Qt::Key k) {
        return [k](ChannelTreeTest& t) {
            t.m_tree->setFocus();
            QTest::keyClick(t.m_tree, k);
        };
    };
    // Expectations inside an act check the tree's state right after each action; the loop checks
    // starts only once the act has returned, so starts made by a row's later clicks count too.
    const ClickCase cases[] = {
        // A click that changes the selection is a selection change and a click: two starts.
        {"click on an unselected channel",
         nullptr,
         [](ChannelTreeTest& t) { t.Click(t.CentreOf(t.Item("Jazz"))); },
         {"Jazz", "Jazz"}},
        {"click on the selected channel",
         "Jazz",
         [](ChannelTreeTest& t) { t.Click(t.CentreOf(t.Item("Jazz"))); },
         {"Jazz"}},
        {"click on another channel",
         "Jazz",
         [](ChannelTreeTest& t) { t.Click(t.CentreOf(t.Item("Rock Antenne"))); },
         {"Rock Antenne", "Rock Antenne"}},
        {"click on empty space restarts the selected channel",
         "Jazz Classics",
         [](ChannelTreeTest& t) { t.Click(t.EmptySpace()); },
         {"Jazz Classics"}},
        {"click on empty space with nothing selected",
         nullptr,
         [](ChannelTreeTest& t) { t.Click(t.EmptySpace()); },
         {}},
        {"click on a parent's expand button restarts the selected channel",
         "Jazz",
         [](ChannelTreeTest& t) {
             // The loop collapsed m_more, so its button opens it; Jazz stays selected and is
             // restarted once, as by a click on empty space.
             t.Click(t.ExpandButtonOf(t.m_more));
             EXPECT_TRUE(t.m_more->isExpanded());
         },
         {"Jazz"}},
        {"collapsing the selected channel's parent selects the parent and starts nothing",
         "Jazz",
         [](ChannelTreeTest& t) {
             // Collapsing the parent that holds Jazz hides it, so the selection moves to m_root;
             // the empty-space click then restarts nothing, because a parent is selected.
             t.Click(t.ExpandButtonOf(t.m_root));
             EXPECT_FALSE(t.m_root->isExpanded());
             EXPECT_EQ(t.m_tree->selectedItems(), QList<QTreeWidgetItem*>{t.m_root});
             // The hidden channel is no longer the one a click anywhere restarts.
             t.Click(t.EmptySpace());
             // The loop collapses only m_more, so m_root is opened again here for the rows after
             // this one.
             t.m_tree->expandItem(t.m_root);
         },
         {}},
        {"collapsing by keyboard leaves the channel for its parent",
         "Rock Antenne",
         [](ChannelTreeTest& t) {
             t.m_tree->setFocus();
             // In a tree view the first Left moves from a channel up to its parent, and the second
             // collapses that expanded parent.
             QTest::keyClick(t.m_tree, Qt::Key_Left);
             QTest::keyClick(t.m_tree, Qt::Key_Left);
             EXPECT_FALSE(t.m_root->isExpanded());
             EXPECT_EQ(t.m_tree->selectedItems(), QList<QTreeWidgetItem*>{t.m_root});
             t.m_tree->expandItem(t.m_root);
         },
         {}},
        {"collapsing another parent keeps the selected channel",
         "Jazz",
         [](ChannelTreeTest& t) {
             // Opened first so that the button click collapses m_more instead of expanding it.
             t.m_tree->expandItem(t.m_more);
             t.Click(t.ExpandButtonOf(t.m_more));
             EXPECT_FALSE(t.m_more->isExpanded());
             EXPECT_TRUE(t.Item("Jazz")->isSelected());
         },
         {"Jazz"}},
        {"a channel with an empty name starts nothing, also when clicked again",
         "Jazz",
         [](ChannelTreeTest& t) {
             // The unique_ptr deletes the item when the act ends, which takes it out of the tree
             // before the next row; while it lives, both the direct click and the empty-space
             // restart see a channel with no name.
             std::unique_ptr<QTreeWidgetItem> nameless(t.m_tree->AddChannel(t.m_root, ""));
             t.Click(t.CentreOf(nameless.get()));
             EXPECT_TRUE(nameless->isSelected());
             t.Click(t.EmptySpace());
         },
         {}},
        {"click on the parent item",
         "Jazz",
         [](ChannelTreeTest& t) { t.Click(t.CentreOf(t.m_root)); },
         {}},
        {"click on the other parent",
         nullptr,
         [](ChannelTreeTest& t) { t.Click(t.CentreOf(t.m_more)); },
         {}},
        {"keyboard up onto the parent", "Jazz Classics", key(Qt::Key_Up), {}},
        {"keyboard down onto a channel", "Jazz Classics", key(Qt::Key_Down), {"Jazz"}},
        {"keyboard home onto the parent", "Jazz", key(Qt::Key_Home), {}},
        {"a double click starts for its first click only",
         nullptr,
         [](ChannelTreeTest& t) { t.DoubleClick(t.CentreOf(t.Item("Jazz"))); },
         {"Jazz", "Jazz"}},
        {"a double click on a parent expands it and starts nothing",
         "Jazz",
         [](ChannelTreeTest& t) {
             t.DoubleClick(t.CentreOf(t.m_more));
             EXPECT_TRUE(t.m_more->isExpanded());
         },
         {}},
        {"a drag across the channels selects and starts nothing",
         "Jazz",
         [](ChannelTreeTest& t) {
             // The selection stays on the marked Jazz although the press is on Jazz Classics and
             // the release on Rock Antenne.
             t.Drag({t.CentreOf(t.Item("Jazz Classics")), t.CentreOf(t.Item("Jazz")),
                     t.CentreOf(t.Item("Rock Antenne"))});
             EXPECT_TRUE(t.Item("Jazz")->isSelected());
             EXPECT_FALSE(t.Item("Rock Antenne")->isSelected());
         },
         {}},
        {"a drag that comes back to where it began is still a drag",
         nullptr,
         [](ChannelTreeTest& t) {
             const QPoint jazz = t.CentreOf(t.Item("Jazz"));
             t.Drag({jazz, t.CentreOf(t.Item("Rock Antenne")), jazz});
         },
         {}},
        {"a tremble shorter than a drag is a click",
         nullptr,
         [](ChannelTreeTest& t) {
             const QPoint jazz = t.CentreOf(t.Item("Jazz"));
             // A one-pixel move stays under the distance that makes a drag, so press and release
             // count as a click on the unselected Jazz: a selection change and a click, two
             // starts.
             t.Drag({jazz, jazz + QPoint(1, 0)});
         },
         {"Jazz", "Jazz"}},
        {"a right click neither selects nor starts",
         "Jazz",
         [](ChannelTreeTest& t) {
             MenuDriver driver(MenuAnswer::Cancel);
             t.Click(t.CentreOf(t.Item("Rock Antenne")), Qt::RightButton);
             EXPECT_TRUE(t.Item("Jazz")->isSelected());
         },
         {}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row starts from the same state: nothing selected, m_more collapsed, then the
        // marked channel if any; m_starts is cleared only after MarkSelected, so setup never
        // counts.
        m_tree->clearSelection();
        m_tree->collapseItem(m_more);
        if (c.marked)
            m_tree->MarkSelected(Item(c.marked));
        m_starts.clear();
        c.act(*this);
        EXPECT_EQ(m_starts, c.starts);
    }
}

TEST_F(ChannelTreeTest, MarkingAnItemSelectedStartsNothing)
{
    QTreeWidgetItem* jazz = Item("Jazz");
    // Marking another item and then Jazz again leaves Jazz as the only selected item and the
    // current one, so each mark replaces the previous one instead of adding to it.
    m_tree->MarkSelected(jazz);
    m_tree->MarkSelected(Item("Rock Antenne"));
    m_tree->MarkSelected(jazz);
    EXPECT_TRUE(m_starts.empty());
    EXPECT_EQ(m_tree->selectedItems(), QList<QTreeWidgetItem*>{jazz});
    EXPECT_EQ(m_tree->currentItem(), jazz);

    // Neither does any other selection the program makes itself.
    m_tree->setCurrentItem(Item("Jazz Classics"));
    // Clearing the tree removes the selected and current item too, which must not count as a start
    // either.
    m_tree->clear();
    EXPECT_TRUE(m_starts.empty());
}

TEST_F(ChannelTreeTest, NothingStartsWhileNoWindowIsActive)
{
    // With no active window, a click still selects but neither it nor the empty-space restart may
    // start a channel.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    Click(CentreOf(Item("Jazz")));
    Click(EmptySpace());
    EXPECT_TRUE(Item("Jazz")->isSelected()); // the click itself still selects
    // Some platforms make a window active when it is clicked; there the precondition no longer
    // holds after the clicks, so the test skips instead of checking starts.
    if (QApplication::activeWindow() == nullptr) {
        EXPECT_TRUE(m_starts.empty());
    } else {
        GTEST_SKIP() << "this platform activates a window on a click";
    }
}

TEST_F(ChannelTreeTest, AClickOnAGreyedRowStartsNothing)
{
    // A favourite the catalogue no longer offers, below the playing channel.
    QTreeWidgetItem* greyed = m_tree->AddChannel(m_root, "Gone", false);
    m_tree->MarkSelected(Item("Jazz"));
    // Jazz is selected beforehand so the greyed row's refusal can be told apart from an empty
    // selection: the later empty-space click still restarts Jazz.
    Click(CentreOf(greyed));
    EXPECT_TRUE(m_starts.empty());
    EXPECT_EQ(CMediaView::ItemName(m_tree->currentItem()), "Jazz");
    // Empty space still restarts the selected channel.
    Click(EmptySpace());
    EXPECT_EQ(m_starts, Names{"Jazz"});
}
