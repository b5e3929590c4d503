#pragma once

#include "ads/inspector/AdwickInspectorHistory.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AdwickInspectorTimelineView;
namespace platform {
class Label;
}

// What the inspector shows of one ad, top to bottom: its timeline, its
// errors in red, the request's parameters as a table, the response as
// indented JSON. Its height follows the content (the panel scrolls it).
class AdwickInspectorDetailView : public platform::View {
public:
    static std::shared_ptr<AdwickInspectorDetailView> create(float width);
    explicit AdwickInspectorDetailView(float width);

    // Rebuilds the content for the ad and sets the view's height to fit it.
    void setRecord(const AdwickInspectorHistory::AdRecord&);
    const std::shared_ptr<AdwickInspectorTimelineView>& timelineView() const { return timeline_; }

    // A value as JSON with two spaces of indentation a level, at most
    // `maximumLines` lines (a last line tells how many were left out).
    static std::string indentedJSON(const platform::Value&, size_t maximumLines = 120);

private:
    // Each adds to `parent` at `y` and returns the y below what it added.
    static float addHeading(platform::View& parent, const std::string& text, float y);
    // Text beyond `limit` bytes is cut (with an ellipsis), so that no label
    // grows into a picture of many megabytes whatever the ad server sent.
    static float addText(platform::View& parent, std::string text, float y, float x, float width, platform::Color,
                         bool monospaced = false, size_t limit = 2048);
    void buildErrors(const AdwickInspectorHistory::AdRecord&);
    void buildRequest(const AdwickInspectorEvent&);
    void buildResponse(const AdwickInspectorEvent&);
    // Stacks the sections and fits the view's height to them.
    void layOut();

    // Sections, each rebuilt only when what it shows changes, so an event
    // (a pixel, a state) costs the timeline's drawing and little else.
    std::shared_ptr<platform::Label> heading_;
    std::shared_ptr<AdwickInspectorTimelineView> timeline_;
    std::shared_ptr<platform::View> errors_;
    std::shared_ptr<platform::View> request_;
    std::shared_ptr<platform::View> response_;
    std::optional<uint64_t> shownAd_;
    size_t shownErrors_ = 0;
};
