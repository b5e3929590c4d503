/*
 * Tests a table view against Rows, which serves as both data source and delegate, counts the cells
 * it creates and records selections. The fixture's table is 440 points tall with 44 point rows, so
 * ten rows fit. Tests scroll with setContentOffset or drags, then check which rows have cells, how
 * many new cells were needed, what a tap selects and how reload handles several sections.
 */
#include "ControlsTestSupport.h"

#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TableViewCell.h"
#include "platform/ui/controls/TableViewDataSource.h"
#include "platform/ui/controls/TableViewDelegate.h"

#include <string>
#include <vector>

using namespace platform;
using namespace testing_controls;

namespace {

// Rows named after their position; cells are reused by a per-row identifier
// when identifyByText is set (as the suggestion list does), by one shared
// identifier otherwise.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSectionsInTableView(TableView&) override { return int(sections.size()); }
    // Counts come straight from sections, so tests reshape the table by assigning it before
    // reloadData.
    int numberOfRowsInSection(TableView&, int section) override { return sections[size_t(section)]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath path) override
    {
        std::string text = "row " + std::to_string(path.section) + "." + std::to_string(path.row);
        std::string identifier = identifyByText ? text : "row";
        // A null result means no idle cell exists under this identifier, so a new one is made and
        // counted.
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = TableViewCell::create({}, identifier);
            ++created;
        }
        // Text is set on every call because a reused cell still shows its previous row.
        cell->setText(text);
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath path) override { selected.push_back(path); }

    std::vector<int> sections {50};
    bool identifyByText = false;
    int created = 0;
    std::vector<IndexPath> selected;
};

class TableViewTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        table = TableView::create({0, 40, 320, 440});
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        table->reloadData();
    }

    std::vector<int> visibleRows() const
    {
        std::vector<int> result;
        for (auto path : table->indexPathsForVisibleRows())
            result.push_back(path.row);
        return result;
    }

    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
};

TEST_F(TableViewTest, OnlyRowsInSightHaveCellsAndScrolledOutCellsAreReused)
{
    EXPECT_EQ(table->contentSize(), Size(320, 50 * 44));
    EXPECT_EQ(visibleRows(), (std::vector<int> {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(rows->created, 10);
    // Scrolling exactly one screen moves all ten rows out, so their cells serve rows 10 to 19 and
    // none are created.
    table->setContentOffset({0, 440});
    EXPECT_EQ(visibleRows(), (std::vector<int> {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(rows->created, 10);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->text(), "row 0.12");
    // Cell frames are in content coordinates: y 528 for row 12.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->frame(), Rect(0, 12 * 44, 320, 44));
    // Half a row further one more row peeks in at the bottom.
    table->setContentOffset({0, 462});
    EXPECT_EQ(visibleRows().front(), 10);
    EXPECT_EQ(visibleRows().back(), 20);
    EXPECT_EQ(rows->created, 11);
}

TEST_F(TableViewTest, CellsAreReusedOnlyUnderTheirOwnIdentifier)
{
    // With per-row identifiers none of the ten cells named "row" can be reused, so this reload
    // creates ten more.
    rows->identifyByText = true;
    table->reloadData();
    EXPECT_EQ(rows->created, 20);  // the first ten under new names
    table->reloadData();
    EXPECT_EQ(rows->created, 20);  // the same rows find their own cells again
    table->setContentOffset({0, 440});
    // Rows 10 to 19 carry names not seen before, so each needs a new cell.
    EXPECT_EQ(rows->created, 30);
}

TEST_F(TableViewTest, TapSelectsTheRowAndTellsTheDelegate)
{
    // The table starts at y 40, so this is content y 108, inside row 2, which spans 88 to 132.
    tap({100, 40 + 2 * 44 + 20});
    ASSERT_EQ(rows->selected.size(), 1u);
    EXPECT_EQ(rows->selected[0], (IndexPath {0, 2}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath {0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    // A drag over the rows scrolls and selects nothing.
    drag({100, 400}, {100, 200}, 10, 0.02);
    advance(3);
    EXPECT_EQ(rows->selected.size(), 1u);
    EXPECT_GT(table->contentOffset().y, 100);
}

TEST_F(TableViewTest, ReloadAsksAgainAcrossSections)
{
    rows->sections = {2, 0, 3};
    table->reloadData();
    EXPECT_EQ(table->numberOfSections(), 3);
    // The empty middle section adds no height: 2 + 0 + 3 rows.
    EXPECT_EQ(table->contentSize().height, 5 * 44);
    EXPECT_EQ(table->cellForRowAtIndexPath({2, 0})->text(), "row 2.0");
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 0}), Rect(0, 2 * 44, 320, 44));
    // y 177 lies in the fifth row overall, section 2 row 2; y 221 is past the 220 point content.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 4 * 44 + 1}), (IndexPath {2, 2}));
    EXPECT_FALSE(table->indexPathForRowAtPoint({10, 5 * 44 + 1}));
    rows->sections = {};
    table->reloadData();
    EXPECT_TRUE(table->visibleCells().empty());
}

}  // namespace
