#pragma once

#include "platform/ui/View.h"

#include <string>

namespace platform {

class Font;
class Label;
class TableView;

// One row of a table: a text label on white, blue when selected. Cells with
// the same reuse identifier are interchangeable and are recycled by the table
// as rows scroll out of sight.
class TableViewCell : public View {
public:
    enum class SelectionStyle { None, Blue };

    static std::shared_ptr<TableViewCell> create(const Rect& frame, std::string reuseIdentifier);
    TableViewCell(const Rect& frame, std::string reuseIdentifier);

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    const std::shared_ptr<Label>& textLabel() const { return textLabel_; }
    // Shorthands for the text label's text and font.
    const std::string& text() const;
    void setText(std::string);
    const std::shared_ptr<Font>& font() const;
    void setFont(std::shared_ptr<Font>);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted, bool animated = false);
    SelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(SelectionStyle style) { selectionStyle_ = style; }

    // Called by the table just before it hands the cell out again.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void drawRect(GraphicsContext&, const Rect&) override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesMoved(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;
    void touchesCancelled(const TouchSet&, const Event&) override;

private:
    friend class TableView;
    void updateLabelHighlight();

    std::string reuseIdentifier_;
    std::shared_ptr<Label> textLabel_;
    std::weak_ptr<TableView> tableView_;
    SelectionStyle selectionStyle_ = SelectionStyle::Blue;
    bool selected_ = false;
    bool highlighted_ = false;
    bool touching_ = false;
};

}  // namespace platform
