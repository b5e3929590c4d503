#pragma once

#include "ads/inspector/AdwickInspectorHistory.h"
#include "platform/ui/controls/TableViewDataSource.h"
#include "platform/ui/controls/TableViewDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Button;
class Label;
class ScrollView;
class TableView;
class View;
class Window;
}
class AdwickInspectorDetailView;
class AdwickURLDownload;

// The inspector panel: a window over the phone screen with the ad on show,
// the last ads in a table and the selected ad's timeline, errors, request
// parameters and response. Against the sandbox its "Next ad" button lists
// the sandbox's catalog, and a row picks the ad the sandbox serves next.
// It only reads the history: opening and closing it changes nothing of the
// ads and sends no request.
class AdwickInspectorPanel final : public platform::TableViewDataSource,
                                   public platform::TableViewDelegate,
                                   public std::enable_shared_from_this<AdwickInspectorPanel> {
public:
    static std::shared_ptr<AdwickInspectorPanel> create(std::shared_ptr<AdwickInspectorHistory>);
    ~AdwickInspectorPanel() override;

    void open();
    void close();
    void toggle();
    bool isOpen() const;

    // Shows the ad's details (an ad the history does not hold is ignored).
    void selectAd(uint64_t number);
    std::optional<uint64_t> selectedAd() const { return selected_; }

    // The next-ad picker: fetches the sandbox's catalog and lists it in the
    // table; a row, or chooseNextAd, tells the sandbox which ad comes next.
    void showCatalog();
    void chooseNextAd(const std::string& name);
    bool isShowingCatalog() const { return showingCatalog_; }
    const std::vector<std::string>& catalog() const { return catalog_; }
    // The line under the title: the ad on show, or how the picker fared.
    std::string statusText() const;

    const std::shared_ptr<platform::Window>& window() const { return window_; }
    const std::shared_ptr<AdwickInspectorDetailView>& detailView() const { return detail_; }

    // TableViewDataSource, TableViewDelegate
    int numberOfRowsInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(platform::TableView&, platform::IndexPath) override;
    void didSelectRowAtIndexPath(platform::TableView&, platform::IndexPath) override;

    static constexpr float windowLevel = 3000;

private:
    AdwickInspectorPanel() = default;
    void build();
    void historyDidChange();
    void refresh();
    void showDetail();
    void setStatus(std::string);
    void sandboxRequest(const std::string& pathAndQuery, bool post,
                        std::function<void(bool ok, const std::string& body)> done);
    // Newest first.
    std::vector<uint64_t> rowNumbers() const;
    // What each row of the table says, in the mode the panel is in.
    std::vector<std::string> rowTexts() const;

    std::shared_ptr<AdwickInspectorHistory> history_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::Label> statusLabel_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<AdwickInspectorDetailView> detail_;
    std::optional<uint64_t> selected_;
    // How many events of the selected ad the detail shows, to rebuild only on change.
    size_t shownEventCount_ = 0;
    bool showingCatalog_ = false;
    std::vector<std::string> catalog_;
    // The rows the table shows, so that an event that changes no row redraws none.
    std::vector<std::string> shownRows_;
    std::optional<std::string> pickerStatus_;
    std::shared_ptr<AdwickURLDownload> sandboxDownload_;
};
