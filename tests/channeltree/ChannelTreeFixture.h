#pragma once

// The channel tree in a real window, with a driver for its context menu: what the tree tests share.

#include "app/AnsiText.h"
#include "directory/ChannelDirectory.h"
#include "directory/ChannelTree.h"
#include "directory/Favourites.h"
#include "support/TempFolder.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

inline const QString kFavourites = QStringLiteral("favoutites.dat");

inline ChannelRecord Record(const QByteArray& name, const QByteArray& infoText, int position)
{
    ChannelRecord record;
    record.category = "Germany";
    record.name = name;
    record.infoText = infoText;
    record.position = position;
    record.available = 1;
    return record;
}

// How a test answers the context menu once it is open.
// Choose: the first command; Remove: the second; Cancel: Escape.
enum class MenuAnswer { Choose, Remove, Cancel };

// Answers the next context menu of the application from inside its own event loop, with the
// mouse on its action or with Escape. Gives up after about five seconds so that a menu that
// never opens cannot hang the test; a menu that does open is always answered.
class MenuDriver
{
public:
    explicit MenuDriver(MenuAnswer answer)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                if (++m_polls > 500)
                    m_timer.stop();
                return;
            }
            m_timer.stop();
            m_position = menu->pos();
            for (QAction* action : menu->actions()) {
                m_shown.push_back({action->text(), action->data().toInt()});
                m_enabled.push_back(action->isEnabled());
            }
            const qsizetype index = answer == MenuAnswer::Remove ? 1 : 0;
            // A disabled command does not close the menu: such an answer is Escape too.
            if (answer == MenuAnswer::Cancel || menu->actions().size() <= index ||
                !menu->actions().at(index)->isEnabled()) {
                QTest::keyClick(menu, Qt::Key_Escape);
                return;
            }
            QAction* chosen = menu->actions().at(index);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        });
        m_timer.start();
    }

    // The menu's actions as it showed them: text and command, and whether each was enabled.
    std::vector<std::pair<QString, int>> Shown() const { return m_shown; }
    std::vector<bool> Enabled() const { return m_enabled; }
    // Where the menu opened, in screen coordinates.
    QPoint Position() const { return m_position; }

private:
    QTimer m_timer;
    int m_polls = 0;
    QPoint m_position;
    std::vector<std::pair<QString, int>> m_shown;
    std::vector<bool> m_enabled;
};

// A real top-level window holding the tree with one country's channels, shown and active.
class ChannelTreeTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Catalogue catalogue;
        catalogue.RadioChannelList.records = {
            Record("Jazz Classics", "Swing and bebop around the clock", 0),
            Record("Jazz", "Jazz from Berlin", 1),
            Record("Rock Antenne", QByteArray(1500, 'r'), 2),
            Record("Caf\xE9 \x81", "Caf\xE9 info", 3),
        };
        catalogue.RadioChannelList.count = 4;
        m_directory.SetCatalogue(catalogue);

        auto* layout = new QVBoxLayout(&m_window);
        m_tree = new CMediaView(m_directory, &m_window);
        layout->addWidget(m_tree);
        m_window.resize(285, 260);
        m_tree->SetupImages();
        m_root = m_tree->AddRoot();
        for (const ChannelRecord& record : m_directory.Channels().records)
            m_items.push_back(m_tree->AddChannel(m_root, record.name));
        // A second, collapsed group, so that there is an expand button to click.
        m_more = new QTreeWidgetItem(m_tree, {QStringLiteral("More")});
        m_tree->AddChannel(m_more, "Deep Channel");
        m_more->setExpanded(false);

        QObject::connect(m_tree, &CMediaView::StartChannelRequested,
                         [this](const QByteArray& name) { m_starts.push_back(name); });
        m_window.show();
        m_window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    QTreeWidgetItem* Item(const QByteArray& name) const
    {
        for (QTreeWidgetItem* item : m_items)
            if (CMediaView::ItemName(item) == name)
                return item;
        return nullptr;
    }
    QPoint CentreOf(const QTreeWidgetItem* item) const
    {
        return m_tree->visualItemRect(item).center();
    }
    // The expand button sits in the indentation left of the item's own rectangle.
    QPoint ExpandButtonOf(const QTreeWidgetItem* item) const
    {
        const QRect rect = m_tree->visualItemRect(item);
        return {rect.left() - m_tree->indentation() / 2, rect.center().y()};
    }
    QPoint EmptySpace() const
    {
        const QRect last = m_tree->visualItemRect(m_more);
        return {m_tree->viewport()->width() / 2, last.bottom() + 30};
    }
    void Click(const QPoint& pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(m_tree->viewport(), button, {}, pos);
    }
    // Presses the left button at the first point, moves through the others with the button
    // held, and releases it at the last.
    void Drag(const std::vector<QPoint>& points)
    {
        QWidget* viewport = m_tree->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, points.front());
        for (const QPoint& point : points) {
            QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, points.back());
    }
    // What a real double click delivers: press, release, press, double click, release.
    void DoubleClick(const QPoint& pos)
    {
        QWidget* viewport = m_tree->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, pos);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
        QTest::mousePress(viewport, Qt::LeftButton, {}, pos);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, pos, viewport->mapToGlobal(pos),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &doubleClick);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
    }
    // Opens the context menu at `pos` and answers it; returns whether "Remove from My
    // Channels" was enabled. "Add to My Channels" must be enabled exactly when `addable`.
    bool RightClickAndAnswer(const QPoint& pos, MenuAnswer answer, bool addable = true)
    {
        MenuDriver driver(answer);
        Click(pos, Qt::RightButton);
        const auto shown = driver.Shown();
        EXPECT_EQ(shown.size(), 2u) << "the menu did not open";
        if (shown.size() != 2u)
            return false;
        EXPECT_EQ(shown[0].first, QStringLiteral("Add to My Channels"));
        EXPECT_EQ(shown[0].second, CMediaView::kCommandAddToMyChannels);
        EXPECT_EQ(driver.Enabled()[0], addable);
        EXPECT_EQ(shown[1].first, QStringLiteral("Remove from My Channels"));
        EXPECT_EQ(shown[1].second, CMediaView::kCommandRemoveFromMyChannels);
        EXPECT_EQ(driver.Position(), m_tree->viewport()->mapToGlobal(pos));
        return driver.Enabled()[1];
    }

    TempFolder m_folder;
    ChannelDirectory m_directory;
    QWidget m_window;
    CMediaView* m_tree = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    QTreeWidgetItem* m_more = nullptr;
    std::vector<QTreeWidgetItem*> m_items;
    std::vector<QByteArray> m_starts;
};

using Names = std::vector<QByteArray>;
