/*
 * Builds and drives the inspector window: a header with "Next ad" and "Close", a status line, a
 * table of ads (newest first) or of the sandbox catalog, and a scrolling detail view of the
 * selected ad. create hooks the history's change handler through a weak pointer, so history
 * changes reach historyDidChange, which refreshes only while the window is visible. refresh is the
 * one place that brings the views in line with the panel's state: it resizes the table for catalog
 * mode, reloads it only when the row texts change, and keeps the selection and the detail in step.
 * The catalog and the next-ad choice go through sandboxRequest, which keeps at most one download
 * in flight and reports through setStatus. refresh uses the views without checking them, so build
 * must have run first; open builds lazily.
 */
#include "ads/inspector/AdwickInspectorPanel.h"

#include "ads/core/AdwickURLDownload.h"
#include "ads/inspector/AdwickInspectorDetailView.h"
#include "platform/core/URL.h"
#include "platform/gfx/Font.h"
#include "platform/net/SandboxMode.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/ScrollView.h"
#include "platform/ui/controls/TableView.h"
#include "platform/ui/controls/TableViewCell.h"

using namespace platform;

namespace {

constexpr float headerHeight = 44;
constexpr float statusHeight = 20;
// Height of the ads table outside catalog mode: at rowHeight 22 it shows six rows (6 × 22 = 132).
constexpr float tableHeight = 132;
constexpr float rowHeight = 22;
// One reuse identifier for every row, so dequeueReusableCellWithIdentifier hands back cells made
// in cellForRowAtIndexPath.
constexpr const char* cellIdentifier = "AdwickInspectorRow";
// The sandbox's answers to its control requests are short.
constexpr size_t largestControlAnswer = 64 * 1024;

}  // namespace

std::shared_ptr<AdwickInspectorPanel> AdwickInspectorPanel::create(std::shared_ptr<AdwickInspectorHistory> history)
{
    // The constructor is private, so std::make_shared cannot reach it; the panel is made with new
    // and owned at once, which weak_from_this in build relies on.
    std::shared_ptr<AdwickInspectorPanel> panel(new AdwickInspectorPanel);
    panel->history_ = std::move(history);
    // The handler holds only a weak pointer, so the history, which the panel itself holds, does
    // not keep the panel alive through it.
    std::weak_ptr<AdwickInspectorPanel> weak = panel;
    panel->history_->setChangeHandler([weak] {
        if (auto self = weak.lock())
            self->historyDidChange();
    });
    return panel;
}

AdwickInspectorPanel::~AdwickInspectorPanel()
{
    // Drops the handler set in create, so the history keeps no closure of this panel.
    if (history_)
        history_->setChangeHandler(nullptr);
    // Stops a sandbox request still in flight, so its answer is never delivered.
    if (sandboxDownload_)
        sandboxDownload_->cancel();
    if (window_)
        window_->setHidden(true);
}

void AdwickInspectorPanel::build()
{
    // Below the status bar, which stays on top of every window.
    Rect screen = Screen::mainScreen().bounds();
    float statusBar = Application::shared().isStatusBarHidden() ? 0 : Application::shared().statusBarFrame().height();
    // Example: a 320 × 480 screen with a 20-point status bar gives a window at (0, 20) sized 320 ×
    // 460.
    screen = Rect(0, statusBar, screen.width(), screen.height() - statusBar);
    window_ = Window::create(screen);
    window_->setWindowLevel(windowLevel);
    window_->setBackgroundColor(Color::fromWhite(0.93f));

    auto header = View::create(Rect(0, 0, screen.width(), headerHeight));
    header->setBackgroundColor(Color(0.16f, 0.2f, 0.27f));
    auto title = Label::create(Rect(8, 12, 130, 20));
    title->setFont(Font::boldSystemFont(16));
    title->setTextColor(Color::white());
    title->setBackgroundColor(Color::clear());
    title->setText("Ad inspector");
    header->addSubview(title);
    // Button closures capture a weak pointer: the panel owns the window, which owns the buttons,
    // so a strong capture would form a cycle.
    std::weak_ptr<AdwickInspectorPanel> weak = weak_from_this();
    // Both buttons sit against the right edge: "Next ad" spans width-158 to width-78 and "Close"
    // width-72 to width-8, leaving 6 points between them and 8 to the edge.
    auto nextAd = Button::create(Button::Type::RoundedRect, Rect(screen.width() - 158, 7, 80, 30));
    nextAd->setTitle("Next ad");
    nextAd->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        auto self = weak.lock();
        if (!self)
            return;
        // The first tap asks the sandbox for its catalog; a tap while the catalog shows goes back
        // to the ads and clears the picker's message.
        if (!self->showingCatalog_) {
            self->showCatalog();
            return;
        }
        self->showingCatalog_ = false;
        self->pickerStatus_.reset();
        self->refresh();
    });
    header->addSubview(nextAd);
    auto closeButton = Button::create(Button::Type::RoundedRect, Rect(screen.width() - 72, 7, 64, 30));
    closeButton->setTitle("Close");
    closeButton->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->close();
    });
    header->addSubview(closeButton);
    window_->addSubview(header);

    statusLabel_ = Label::create(Rect(8, headerHeight, screen.width() - 16, statusHeight));
    statusLabel_->setFont(Font::systemFont(11));
    statusLabel_->setTextColor(Color::fromWhite(0.2f));
    statusLabel_->setBackgroundColor(Color::clear());
    statusLabel_->setLineBreakMode(LineBreakMode::TruncateTail);
    window_->addSubview(statusLabel_);

    table_ = TableView::create(Rect(0, headerHeight + statusHeight, screen.width(), tableHeight));
    table_->setRowHeight(rowHeight);
    // The table gets weak references to the panel, which works only because create made the panel
    // shared before build can run.
    table_->setDataSource(weak_from_this());
    table_->setDelegate(weak_from_this());
    window_->addSubview(table_);

    // The +1 leaves a one-point strip of the grey window background between the table and the
    // white detail area.
    float top = headerHeight + statusHeight + tableHeight + 1;
    scrollView_ = ScrollView::create(Rect(0, top, screen.width(), screen.height() - top));
    scrollView_->setBackgroundColor(Color::white());
    // The detail is laid out at screen width; its frame size later becomes the scroll view's
    // content size in showDetail.
    detail_ = AdwickInspectorDetailView::create(screen.width());
    scrollView_->addSubview(detail_);
    window_->addSubview(scrollView_);
    // Built hidden; only open shows it.
    window_->setHidden(true);
}

void AdwickInspectorPanel::open()
{
    if (!window_)
        build();
    // Already open: nothing is refreshed and the selection stays as it is.
    if (isOpen())
        return;
    // A missing selection, or one the history no longer holds, falls back to the ad on show, then
    // to the newest ad (the back of ads(), listed first), then to none.
    if (!selected_ || !history_->adNumbered(*selected_))
        selected_ = history_->adOnShow() ? history_->adOnShow()
            : history_->ads().empty()    ? std::nullopt
                                         : std::optional(history_->ads().back().number);
    // Zero forces showDetail to rebuild the detail for a selected ad that has events, since the
    // history may have grown while the panel was closed.
    shownEventCount_ = 0;
    refresh();
    // Shown but not made key: the application's key window and first
    // responder stay as they were.
    window_->setHidden(false);
}

void AdwickInspectorPanel::close()
{
    if (window_)
        window_->setHidden(true);
    // Leaving catalog mode here makes the next open show the ad list.
    showingCatalog_ = false;
}

void AdwickInspectorPanel::toggle() { isOpen() ? close() : open(); }

// False before build, when there is no window yet, and while it is hidden.
bool AdwickInspectorPanel::isOpen() const { return window_ && !window_->isHidden(); }

void AdwickInspectorPanel::selectAd(uint64_t number)
{
    // An unknown number changes nothing, not even the catalog mode.
    if (!history_->adNumbered(number))
        return;
    selected_ = number;
    showingCatalog_ = false;
    shownEventCount_ = 0;
    // Before the first open only the state changes; open does the refresh.
    if (window_)
        refresh();
}

std::vector<uint64_t> AdwickInspectorPanel::rowNumbers() const
{
    std::vector<uint64_t> numbers;
    // Walks the history backwards so index i is the ad of table row i, in the same order rowTexts
    // lists the ads.
    for (auto it = history_->ads().rbegin(); it != history_->ads().rend(); ++it)
        numbers.push_back(it->number);
    return numbers;
}

std::string AdwickInspectorPanel::statusText() const
{
    // A picker message wins over the on-show line until something resets it.
    if (pickerStatus_)
        return *pickerStatus_;
    auto onShow = history_->adOnShow();
    const auto* record = onShow ? history_->adNumbered(*onShow) : nullptr;
    if (!record)
        return "On show: no ad yet";
    // For ad 12 this reads "On show: ad #12 · " followed by its form, " · " and its state name.
    return "On show: ad #" + std::to_string(record->number) + " · " + record->form() + " · " + record->stateName();
}

void AdwickInspectorPanel::setStatus(std::string text)
{
    // Before build there is no label; the message is kept and appears at the next refresh.
    pickerStatus_ = std::move(text);
    if (statusLabel_)
        statusLabel_->setText(statusText());
}

void AdwickInspectorPanel::historyDidChange()
{
    // A closed panel does no work: it catches up when opened.
    if (!isOpen())
        return;
    // In catalog mode the picker's message stays; otherwise a history change brings back the
    // on-show line.
    if (!showingCatalog_)
        pickerStatus_.reset();
    refresh();
}

void AdwickInspectorPanel::refresh()
{
    if (auto status = statusText(); status != statusLabel_->text())
        statusLabel_->setText(std::move(status));
    // The catalog takes the whole panel below the title, so every ad is in reach.
    float tableTop = headerHeight + statusHeight;
    // In catalog mode the table reaches the window's bottom; otherwise it keeps its fixed
    // 132-point height.
    float tableBottom = showingCatalog_ ? window_->bounds().height() : tableTop + tableHeight;
    if (table_->frame().height() != tableBottom - tableTop) {
        table_->setFrame(Rect(0, tableTop, window_->bounds().width(), tableBottom - tableTop));
        // Clearing the cached rows makes the comparison below reload the table at its new size.
        shownRows_.clear();
    }
    if (scrollView_->isHidden() != showingCatalog_)
        scrollView_->setHidden(showingCatalog_);
    bool reloaded = false;
    // Reloads only when some row's text changed, so an event that leaves every row alone redraws
    // nothing.
    if (auto rows = rowTexts(); rows != shownRows_) {
        shownRows_ = std::move(rows);
        table_->reloadData();
        reloaded = true;
    }
    if (showingCatalog_) {
        // Catalog rows are actions, not a state, so no row stays highlighted.
        if (table_->indexPathForSelectedRow())
            table_->selectRowAtIndexPath(std::nullopt);
        return;
    }
    auto numbers = rowNumbers();
    std::optional<IndexPath> row;
    // If the selected ad has no row, row stays empty and the table's selection is cleared below.
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (selected_ && numbers[i] == *selected_)
            row = IndexPath {0, int(i)};
    }
    // Selecting again redraws the rows: only a change is passed on.
    if (reloaded || row != table_->indexPathForSelectedRow())
        table_->selectRowAtIndexPath(row);
    showDetail();
}

void AdwickInspectorPanel::showDetail()
{
    const auto* record = selected_ ? history_->adNumbered(*selected_) : nullptr;
    // With no ad to show, the detail gets a default-constructed record and the event count goes
    // back to zero.
    if (!record) {
        AdwickInspectorHistory::AdRecord empty;
        detail_->setRecord(empty);
        shownEventCount_ = 0;
    } else if (record->events.size() != shownEventCount_) {
        detail_->setRecord(*record);
        shownEventCount_ = record->events.size();
    }
    // The content size follows the detail's frame so the whole detail can be scrolled.
    if (scrollView_->contentSize() != detail_->frame().size)
        scrollView_->setContentSize(detail_->frame().size);
}

std::vector<std::string> AdwickInspectorPanel::rowTexts() const
{
    std::vector<std::string> rows;
    if (showingCatalog_) {
        // Row 0 is the way back, so catalog entry k sits at row k + 1; didSelectRowAtIndexPath
        // undoes the offset.
        rows.emplace_back("‹ Back to the ads");
        for (const auto& name : catalog_)
            rows.push_back("Serve next: " + name);
        return rows;
    }
    for (auto it = history_->ads().rbegin(); it != history_->ads().rend(); ++it) {
        const auto& record = *it;
        // An ad with an empty form shows "…" in its place, e.g. "#7  …  · " and its state name.
        std::string text = "#" + std::to_string(record.number) + "  " + (record.form().empty() ? "…" : record.form()) + "  · "
            + record.stateName();
        // Flags an error only where the state name does not already say "failed".
        if (record.hasFailed() && record.stateName() != "failed")
            text += "  · with an error";
        if (history_->adOnShow() == record.number)
            text += "  · on show";
        rows.push_back(std::move(text));
    }
    return rows;
}

// Counts the cached rows, not the history, so the count matches the texts the table was last
// reloaded with.
int AdwickInspectorPanel::numberOfRowsInSection(TableView&, int) { return int(shownRows_.size()); }

std::shared_ptr<TableViewCell> AdwickInspectorPanel::cellForRowAtIndexPath(TableView& table, IndexPath path)
{
    auto cell = table.dequeueReusableCellWithIdentifier(cellIdentifier);
    if (!cell) {
        cell = TableViewCell::create(Rect(0, 0, table.bounds().width(), rowHeight), cellIdentifier);
        cell->setFont(Font::systemFont(12));
    }
    if (size_t(path.row) < shownRows_.size())
        cell->setText(shownRows_[size_t(path.row)]);
    return cell;
}

void AdwickInspectorPanel::didSelectRowAtIndexPath(TableView&, IndexPath path)
{
    if (showingCatalog_) {
        // Row 0 returns to the ads; row n chooses catalog entry n - 1; anything past the catalog
        // is ignored.
        if (path.row == 0) {
            showingCatalog_ = false;
            pickerStatus_.reset();
            refresh();
        } else if (size_t(path.row - 1) < catalog_.size()) {
            chooseNextAd(catalog_[size_t(path.row - 1)]);
        }
        return;
    }
    auto numbers = rowNumbers();
    // Rows past the current ad list do nothing.
    if (size_t(path.row) < numbers.size())
        selectAd(numbers[size_t(path.row)]);
}

void AdwickInspectorPanel::sandboxRequest(const std::string& pathAndQuery, bool post,
                                          std::function<void(bool ok, const std::string& body)> done)
{
    auto url = SandboxMode::controlURL(pathAndQuery);
    // Without a sandbox control address only the status changes; no request is made.
    if (!url) {
        setStatus("The next-ad picker needs the sandbox (TARNWICK_SANDBOX is not set)");
        return;
    }
    // A newer request replaces any older one, so only the latest answer arrives.
    if (sandboxDownload_)
        sandboxDownload_->cancel();
    sandboxDownload_ = AdwickURLDownload::create();
    // Caps the answer at 64 KiB.
    sandboxDownload_->setMaximumBodySize(largestControlAnswer);
    sandboxDownload_->setDelegate(weak_from_this());
    std::weak_ptr<AdwickInspectorPanel> weak = weak_from_this();
    // finish copies the body before cancelling and releasing the download, and clears
    // sandboxDownload_ before calling done, so done may start another request.
    auto finish = [weak, done](AdwickURLDownload& download, bool ok) {
        auto self = weak.lock();
        if (!self)
            return;
        std::string body = download.data();
        download.cancel();
        self->sandboxDownload_.reset();
        done(ok, body);
    };
    sandboxDownload_->setSuccessSelector([finish](AdwickURLDownload& d) { finish(d, true); });
    sandboxDownload_->setFailureSelector([finish](AdwickURLDownload& d) { finish(d, false); });
    // A POST sends an empty body; otherwise no body is given.
    sandboxDownload_->loadContentsOfURLAtString(*url,
                                                post ? std::optional<std::string>(std::string()) : std::nullopt);
}

void AdwickInspectorPanel::showCatalog()
{
    setStatus("Asking the sandbox for its catalog…");
    // Capturing this is covered by finish, which calls this callback only after locking the
    // panel's weak pointer.
    sandboxRequest("/_sandbox/catalog", false, [this](bool ok, const std::string& body) {
        if (!ok) {
            setStatus("The sandbox did not list its catalog");
            return;
        }
        catalog_.clear();
        size_t start = 0;
        // One name per line, at most 100 names; empty lines and lines over 200 bytes are skipped,
        // and text after the last newline counts as a line. Example: "a\n\nb" gives a and b.
        while (start < body.size() && catalog_.size() < 100) {
            size_t end = body.find('\n', start);
            if (end == std::string::npos)
                end = body.size();
            if (end > start && end - start <= 200)
                catalog_.push_back(body.substr(start, end - start));
            start = end + 1;
        }
        // Catalog mode starts only on a successful answer; a failure leaves the panel as it was,
        // with a message.
        showingCatalog_ = true;
        setStatus("Pick the ad the sandbox serves next");
        if (window_)
            refresh();
    });
}

void AdwickInspectorPanel::chooseNextAd(const std::string& name)
{
    // The name is captured by value because the answer comes after this call returns.
    sandboxRequest(SandboxMode::nextAdPath(name), true, [this, name](bool ok, const std::string&) {
        setStatus(ok ? "Next ad from the sandbox: " + name : "The sandbox refused " + name);
        // Either way the panel returns to the ads; the message stays until the next history change
        // resets it.
        showingCatalog_ = false;
        if (window_)
            refresh();
    });
}
