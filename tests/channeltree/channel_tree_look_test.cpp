// What the channel tree shows: info tips, the catalogue's bytes, its pictures and colours.

#include "channeltree/ChannelTreeFixture.h"

TEST(ChannelTreeInfoTip, IsTheInfoTextCutToTheBuffer)
{
    ChannelList list;
    list.records = {Record("Jazz", "Jazz from Berlin", 0), Record("Long", QByteArray(1500, 'x'), 1),
                    Record("Long", "second record of the same name", 2)};
    list.count = 3;
    const struct
    {
        const char* name;
        int buffer;
        QByteArray tip;
    } cases[] = {
        {"Jazz", CMediaView::kInfoTipBufferLength, "Jazz from Berlin"},
        {"Jazz", 17, "Jazz from Berlin"}, // exactly fits with its zero
        {"Jazz", 16, "Jazz from Berli"},
        {"Jazz", 1, ""},
        {"Jazz", 0, ""},
        {"Long", CMediaView::kInfoTipBufferLength, QByteArray(1023, 'x')},
        {"Jaz", CMediaView::kInfoTipBufferLength, ""}, // no channel of that name
        {"", CMediaView::kInfoTipBufferLength, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.buffer);
        EXPECT_EQ(CMediaView::InfoTip(list, c.name, c.buffer), c.tip);
    }
}

TEST_F(ChannelTreeTest, ToolTipShowsTheChannelsInfoTextOnly)
{
    const auto ask = [this](const QTreeWidgetItem* item) {
        const QPoint pos = CentreOf(item);
        QHelpEvent event(QEvent::ToolTip, pos, m_tree->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(m_tree->viewport(), &event);
    };
    const auto shownTip = [] { return QToolTip::isVisible() ? QToolTip::text() : QString(); };
    ask(Item("Jazz"));
    EXPECT_EQ(shownTip(), QStringLiteral("Jazz from Berlin"));
    ask(Item("Rock Antenne"));
    EXPECT_EQ(shownTip(), QString(1023, QLatin1Char('r')));
    ask(Item("Caf\xE9 \x81"));
    EXPECT_EQ(shownTip(), QStringLiteral("Café info"));
    // An item that names no channel has no tip: the one shown goes away.
    ask(m_root);
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }, 2000));
    ask(m_root);
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(ChannelTreeTest, ItemsKeepTheirCatalogueBytes)
{
    QTreeWidgetItem* cafe = Item("Caf\xE9 \x81");
    ASSERT_NE(cafe, nullptr);
    EXPECT_EQ(cafe->text(0), QStringLiteral("Café ") + QChar(0xFFFD));
    EXPECT_EQ(CMediaView::ItemName(cafe), QByteArrayLiteral("Caf\xE9 \x81"));
    EXPECT_EQ(CMediaView::ItemName(m_root), QByteArrayLiteral("Radio Channels"));
    EXPECT_EQ(m_root->text(0), QStringLiteral("Radio Channels"));
    EXPECT_EQ(CMediaView::ItemName(m_more), QByteArrayLiteral("More"));
    EXPECT_EQ(CMediaView::ItemName(nullptr), QByteArray());
    // Text set later counts, not bytes kept from before.
    cafe->setText(0, QStringLiteral("Caf\u00E9 neu"));
    EXPECT_EQ(CMediaView::ItemName(cafe), QByteArrayLiteral("Caf\xE9 neu"));

    // Layout: the root at the top level with the channels under it in order, root expanded.
    EXPECT_EQ(m_tree->topLevelItem(0), m_root);
    EXPECT_TRUE(m_root->isExpanded());
    ASSERT_EQ(m_root->childCount(), 4);
    EXPECT_EQ(CMediaView::ItemName(m_root->child(1)), QByteArrayLiteral("Jazz"));
    EXPECT_TRUE(m_root->icon(0).isNull());
    EXPECT_TRUE(m_tree->isHeaderHidden());
    EXPECT_TRUE(m_tree->rootIsDecorated());
}

namespace {

// The first pixel position at which `picture` appears unchanged inside `area` of `image`.
std::optional<QPoint> FindPicture(const QImage& image, const QImage& picture, const QRect& area)
{
    for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y) {
        for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x) {
            bool same = true;
            for (int py = 0; same && py < picture.height(); ++py)
                for (int px = 0; same && px < picture.width(); ++px)
                    same = image.pixel(x + px, y + py) == picture.pixel(px, py);
            if (same)
                return QPoint(x, y);
        }
    }
    return std::nullopt;
}

} // namespace

TEST_F(ChannelTreeTest, PicturesAndColours)
{
    const auto& pictures = m_tree->Pictures();
    const QColor grey(0x70, 0x70, 0x70);
    const QImage speaker = pictures[0].toImage().convertToFormat(QImage::Format_RGB32);
    const QImage waves = pictures[1].toImage().convertToFormat(QImage::Format_RGB32);
    for (const QImage& picture : {speaker, waves}) {
        EXPECT_EQ(picture.size(), QSize(11, 12));
        EXPECT_EQ(QColor(picture.pixel(5, 1)), grey); // the cone's tip
        EXPECT_EQ(QColor(picture.pixel(0, 5)), grey); // the magnet's outline
        EXPECT_EQ(QColor(picture.pixel(0, 0)), Qt::white);
    }
    // Only picture 1 has sound waves, in the columns the list keeps.
    EXPECT_EQ(QColor(speaker.pixel(10, 5)), Qt::white);
    EXPECT_EQ(QColor(waves.pixel(10, 5)), grey);
    EXPECT_EQ(QColor(waves.pixel(7, 4)), grey);
    const QIcon icon = m_tree->ChannelIcon();
    EXPECT_EQ(
        icon.pixmap(QSize(11, 12), QIcon::Normal).toImage().convertToFormat(QImage::Format_RGB32),
        speaker);
    EXPECT_EQ(
        icon.pixmap(QSize(11, 12), QIcon::Selected).toImage().convertToFormat(QImage::Format_RGB32),
        waves);

    QTreeWidgetItem* jazz = Item("Jazz");
    m_tree->MarkSelected(jazz);
    const QImage image = m_tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // For a look by eye: WAVELARK_RENDER_DIR=folder gets the tree and both pictures as PNGs.
    if (const QByteArray dir = qgetenv("WAVELARK_RENDER_DIR"); !dir.isEmpty()) {
        const QDir out(QString::fromLocal8Bit(dir));
        m_tree->grab().save(out.filePath(QStringLiteral("channel_tree.png")));
        pictures[0].save(out.filePath(QStringLiteral("picture0.png")));
        pictures[1].save(out.filePath(QStringLiteral("picture1.png")));
    }

    for (QTreeWidgetItem* item : m_items) {
        SCOPED_TRACE(CMediaView::ItemName(item).constData());
        const QRect row = m_tree->visualItemRect(item);
        const bool selected = item == jazz;
        EXPECT_EQ(FindPicture(image, waves, row).has_value(), selected);
        EXPECT_EQ(FindPicture(image, speaker, row).has_value(), !selected);
        // Black text on white, the selected row alike: white after the text, dark text pixels.
        EXPECT_EQ(QColor(image.pixel(row.right() - 2, row.center().y())), Qt::white);
        int darkest = 255;
        for (int x = row.left(); x < row.right(); ++x)
            for (int y = row.top(); y <= row.bottom(); ++y)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        EXPECT_LT(darkest, 60);
    }
}
