#pragma once

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Image;
class ImageView;
class SearchBar;
class SearchBarDelegate;
}

// The search page's bar: the ad's tile picture on a strip of the bar's own
// background at the left, and a standard search bar in the rest. Text,
// placeholder, delegate and focus all belong to the inner bar.
class AdwickSearchBar : public platform::View {
public:
    static std::shared_ptr<AdwickSearchBar> create(const platform::Rect& frame, std::shared_ptr<const platform::Image> tileImage,
                                                   std::optional<platform::Color> tintColor);
    explicit AdwickSearchBar(const platform::Rect& frame);
    ~AdwickSearchBar() override;

    // A view of `frame` showing the bar's leftmost column of pixels repeated
    // across the whole width, with the picture bevelled at its tile place.
    // The search ad's banner is composed on the same background.
    static std::shared_ptr<platform::ImageView> tileImageViewWithFrame(const platform::Rect& frame,
                                                                       const std::shared_ptr<const platform::Image>& image,
                                                                       platform::SearchBar& searchBar);

    const std::shared_ptr<platform::ImageView>& tileImageView() const { return tileImageView_; }
    const std::shared_ptr<platform::SearchBar>& searchBar() const { return searchBar_; }

    std::shared_ptr<platform::SearchBarDelegate> delegate() const;
    void setDelegate(std::weak_ptr<platform::SearchBarDelegate>);
    std::string text() const;
    void setText(std::string);
    const std::string& placeholder() const;
    void setPlaceholder(std::string);
    void setShowsCancelButton(bool);
    bool canBecomeFirstResponder() const { return true; }
    bool becomeFirstResponder();
    bool resignFirstResponder();

private:
    // Subviews need the bar's own shared pointer, so they come after construction.
    void build(std::shared_ptr<const platform::Image> tileImage, std::optional<platform::Color> tintColor);

    std::shared_ptr<platform::ImageView> tileImageView_;
    std::shared_ptr<platform::SearchBar> searchBar_;
};
