/*
 * Draws one table row with a text label and tracks touches on it. A touch that begins on the cell
 * highlights it while the finger stays inside, and lifting inside reports a tap to the table
 * through tableView_, which the table sets when it lays the cell out. Selection and highlight both
 * go through updateLabelHighlight, which switches the label's highlighted colour and asks for a
 * redraw of the blue or white background.
 */
#include "platform/ui/controls/TableViewCell.h"

#include "platform/gfx/GraphicsContext.h"
#include "platform/ui/Touch.h"
#include "platform/ui/controls/ControlPainter.h"
#include "platform/ui/controls/ControlStyle.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/TableView.h"

namespace platform {

std::shared_ptr<TableViewCell> TableViewCell::create(const Rect& frame, std::string reuseIdentifier)
{
    return std::make_shared<TableViewCell>(frame, std::move(reuseIdentifier));
}

TableViewCell::TableViewCell(const Rect& frame, std::string reuseIdentifier)
    : View(frame)
    , reuseIdentifier_(std::move(reuseIdentifier))
    , textLabel_(Label::create())
{
    textLabel_->setFont(ControlStyle::boldFont(ControlStyle::CellFontSize));
    textLabel_->setHighlightedTextColor(Color::white());
    addSubview(textLabel_);
}

const std::string& TableViewCell::text() const { return textLabel_->text(); }

void TableViewCell::setText(std::string text) { textLabel_->setText(std::move(text)); }

const std::shared_ptr<Font>& TableViewCell::font() const { return textLabel_->font(); }

void TableViewCell::setFont(std::shared_ptr<Font> font) { textLabel_->setFont(std::move(font)); }

void TableViewCell::setSelected(bool selected, bool)
{
    // Setting the current state again returns before any redraw.
    if (selected_ == selected)
        return;
    selected_ = selected;
    updateLabelHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    updateLabelHighlight();
}

void TableViewCell::updateLabelHighlight()
{
    // With SelectionStyle None, the label and background stay plain even while the cell is
    // selected or touched.
    textLabel_->setHighlighted(selectionStyle_ != SelectionStyle::None && (selected_ || highlighted_));
    setNeedsDisplay();
}

void TableViewCell::prepareForReuse()
{
    selected_ = false;
    highlighted_ = false;
    // Clearing touching_ means a touch still in progress from the cell's old row cannot report a
    // tap for its new one, since touchesEnded then returns early.
    touching_ = false;
    updateLabelHighlight();
}

void TableViewCell::layoutSubviews()
{
    Rect b = bounds();
    // The label is one point shorter than the cell, which leaves the bottom line free for the
    // separator that drawRect paints.
    textLabel_->setFrame({b.x() + ControlStyle::CellInset, b.y(), b.width() - 2 * ControlStyle::CellInset, b.height() - 1});
}

void TableViewCell::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    Rect row {b.x(), b.y(), b.width(), b.height() - 1};
    if (selectionStyle_ != SelectionStyle::None && (selected_ || highlighted_)) {
        ControlPainter::drawSelection(context, row);
    } else {
        context.setFillColor(Color::white());
        context.fillRect(row);
    }
    context.setFillColor(ControlStyle::SeparatorColor);
    context.fillRect({b.x(), b.maxY() - 1, b.width(), 1});
}

void TableViewCell::touchesBegan(const TouchSet&, const Event&)
{
    touching_ = true;
    setHighlighted(true);
}

void TableViewCell::touchesMoved(const TouchSet& touches, const Event&)
{
    // Only the first touch counts: the highlight follows whether it is still inside the cell.
    if (touching_ && !touches.empty())
        setHighlighted(bounds().contains(touches.front()->locationInView(this)));
}

void TableViewCell::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!touching_)
        return;
    touching_ = false;
    // Decided before the highlight is cleared, from the first touch only; lifting outside the cell
    // ends the touch without a tap.
    bool inside = !touches.empty() && bounds().contains(touches.front()->locationInView(this));
    setHighlighted(false);
    if (auto table = tableView_.lock(); table && inside)
        table->cellWasTapped(*this);
}

void TableViewCell::touchesCancelled(const TouchSet&, const Event&)
{
    // A cancelled touch clears the highlight and never reaches the table.
    touching_ = false;
    setHighlighted(false);
}

}  // namespace platform
