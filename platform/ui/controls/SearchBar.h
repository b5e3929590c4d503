#pragma once

#include "platform/ui/View.h"
#include "platform/ui/controls/BarStyle.h"
#include "platform/ui/controls/TextInput.h"

#include <optional>
#include <string>

namespace platform {

class BarButtonItemView;
class SearchBarDelegate;

// A bar with a rounded search field (magnifier, placeholder or text, a clear
// button while editing) and an optional Cancel button. A tap on the field
// makes the bar the first responder: the keyboard comes up and types into
// it; its return key is the search button.
class SearchBar : public View, public TextInput {
public:
    static std::shared_ptr<SearchBar> create(const Rect& frame = {});
    explicit SearchBar(const Rect& frame = {});
    ~SearchBar() override;

    std::shared_ptr<SearchBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<SearchBarDelegate> delegate) { delegate_ = std::move(delegate); }

    std::string text() const override { return text_; }
    // Setting the text from code tells the delegate nothing.
    void setText(std::string);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color>);
    BarStyle barStyle() const { return barStyle_; }
    void setBarStyle(BarStyle);
    bool showsCancelButton() const { return showsCancelButton_; }
    void setShowsCancelButton(bool, bool animated = false);
    TextAutocorrectionType autocorrectionType() const { return autocorrection_; }
    void setAutocorrectionType(TextAutocorrectionType type) { autocorrection_ = type; }
    TextAutocapitalizationType autocapitalizationType() const override { return autocapitalization_; }
    void setAutocapitalizationType(TextAutocapitalizationType type) { autocapitalization_ = type; }

    bool canBecomeFirstResponder() const { return true; }
    bool isFirstResponder() const { return firstResponder_; }
    bool becomeFirstResponder();
    bool resignFirstResponder();

    // Where the field and the cancel button are, in the bar's bounds.
    Rect searchFieldFrame() const;
    Rect clearButtonFrame() const;
    const std::shared_ptr<BarButtonItemView>& cancelButton() const { return cancelButton_; }

    // Text input.
    void insertText(std::string_view) override;
    void deleteBackward() override;
    void returnKeyPressed() override;
    std::string returnKeyTitle() const override { return "Search"; }
    void keyboardDidDetach() override;

    void layoutSubviews() override;
    void drawRect(GraphicsContext&, const Rect&) override;
    Size sizeThatFits(Size size) const override;
    void touchesBegan(const TouchSet&, const Event&) override;
    void touchesEnded(const TouchSet&, const Event&) override;

private:
    void textChangedByUser();
    void endEditing();
    bool showsClearButton() const { return firstResponder_ && !text_.empty(); }

    std::weak_ptr<SearchBarDelegate> delegate_;
    std::string text_;
    std::string placeholder_;
    std::optional<Color> tint_;
    BarStyle barStyle_ = BarStyle::Default;
    bool showsCancelButton_ = false;
    TextAutocorrectionType autocorrection_ = TextAutocorrectionType::Default;
    TextAutocapitalizationType autocapitalization_ = TextAutocapitalizationType::Sentences;
    bool firstResponder_ = false;
    bool touchInField_ = false;
    std::shared_ptr<BarButtonItemView> cancelButton_;
};

}  // namespace platform
