#pragma once

#include "ads/inspector/AdwickInspectorHistory.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

// One ad's way from request to landing page as a timeline: a row per step
// reached (request, response, images, on screen, pixels, click, landing
// page), each with a bar from the step before and its time since the
// request; a failure is a red row.
class AdwickInspectorTimelineView : public platform::View {
public:
    struct Step {
        std::string name;
        double start = 0;  // seconds since the ad's first event
        double end = 0;
        bool failed = false;

        bool operator==(const Step&) const = default;
    };

    static std::shared_ptr<AdwickInspectorTimelineView> create(const platform::Rect& frame);
    explicit AdwickInspectorTimelineView(const platform::Rect& frame);

    void setRecord(const AdwickInspectorHistory::AdRecord&);
    const std::vector<Step>& steps() const { return steps_; }
    // The height the rows need.
    float heightForSteps() const;

    static std::vector<Step> stepsOf(const AdwickInspectorHistory::AdRecord&);

    void drawRect(platform::GraphicsContext&, const platform::Rect&) override;

    static constexpr float rowHeight = 16;

private:
    std::vector<Step> steps_;
};
