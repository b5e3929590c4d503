#pragma once

#include <optional>
#include <string>

namespace platform {

class SearchBar;

// What a search bar tells the object that watches it.
class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    // Nothing (the default) lets editing begin.
    virtual std::optional<bool> searchBarShouldBeginEditing(SearchBar&) { return std::nullopt; }
    virtual void searchBarTextDidBeginEditing(SearchBar&) {}
    virtual void searchBarTextDidEndEditing(SearchBar&) {}
    // After every edit by the user: typing, deleting, the clear button.
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*searchText*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar&) {}
    virtual void searchBarCancelButtonClicked(SearchBar&) {}
};

}  // namespace platform
