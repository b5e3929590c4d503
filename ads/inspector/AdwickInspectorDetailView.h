#pragma once

#include "ads/inspector/AdwickInspectorHistory.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

class AdwickInspectorTimelineView;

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
    float addHeading(const std::string& text, float y);
    float addText(const std::string& text, float y, float x, float width, platform::Color, bool monospaced = false);

    std::shared_ptr<AdwickInspectorTimelineView> timeline_;
};
