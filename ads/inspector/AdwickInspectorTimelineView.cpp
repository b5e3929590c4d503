/*
 * Turns one ad's recorded events into timeline steps and draws each as a name, a bar and a
 * duration. stepsOf measures times from the record's first event, takes the first event of each
 * kind (the last image download for images), starts each step where the step before ended, and
 * sorts the steps by their end. setRecord redraws only when the computed steps differ from those
 * shown, and heightForSteps gives the view the height its rows need.
 */
#include "ads/inspector/AdwickInspectorTimelineView.h"

#include "platform/core/NumberText.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GraphicsContext.h"
#include "platform/gfx/TextLayout.h"

#include <algorithm>
#include <cmath>

using namespace platform;
using Kind = AdwickInspectorEvent::Kind;

namespace {

constexpr float nameWidth = 70;
constexpr float timeWidth = 62;

// Example: 0.25 seconds reads "250 ms".
std::string milliseconds(double seconds) { return NumberText::fixed(seconds * 1000, 0) + " ms"; }

bool isImageDownload(const AdwickInspectorEvent& event)
{
    if (event.kind() != Kind::Download)
        return false;
    const Value* purpose = event.field("purpose");
    // Only downloads whose purpose is "image" or "asset" count as images.
    return purpose && (purpose->asString() == "image" || purpose->asString() == "asset");
}

}  // namespace

std::shared_ptr<AdwickInspectorTimelineView> AdwickInspectorTimelineView::create(const Rect& frame)
{
    return std::make_shared<AdwickInspectorTimelineView>(frame);
}

AdwickInspectorTimelineView::AdwickInspectorTimelineView(const Rect& frame)
    : View(frame)
{
    setOpaque(false);
}

std::vector<AdwickInspectorTimelineView::Step> AdwickInspectorTimelineView::stepsOf(const AdwickInspectorHistory::AdRecord& record)
{
    std::vector<Step> steps;
    if (record.events.empty())
        return steps;
    const double origin = record.events.front().time();
    const AdwickInspectorEvent* request = record.first(Kind::Request);
    // previous starts at the request's own time, so the request step has zero length; with no
    // request it starts at the first event.
    double previous = request ? request->time() - origin : 0;
    auto add = [&](std::string name, const AdwickInspectorEvent* event, bool failed = false) {
        if (!event)
            return;
        double at = event->time() - origin;
        // The min keeps start at or before end when a step happened before the one added ahead of
        // it: previous 0.5 and at 0.3 give a step from 0.3 to 0.3.
        steps.push_back({std::move(name), std::min(previous, at), at, failed});
        previous = at;
    };
    add("request", request);
    add("response", record.first(Kind::Response));
    // The last image download marks the images step, so its bar ends when every image is in.
    const AdwickInspectorEvent* lastImage = nullptr;
    for (const auto& event : record.events) {
        if (isImageDownload(event))
            lastImage = &event;
    }
    add("images", lastImage);
    add("on screen", record.first(Kind::Drawn));
    add("pixels", record.first(Kind::Pixel));
    add("click", record.first(Kind::Click));
    add("landing", record.first(Kind::Landing));
    if (const auto* failure = record.first(Kind::Failure)) {
        const Value* stage = failure->field("stage");
        // A failure without a stage field is named "failed: " alone.
        add("failed: " + (stage ? stage->string() : std::string()), failure, true);
    }
    // Steps in the order they happened, whatever their kind.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.end < b.end; });
    return steps;
}

void AdwickInspectorTimelineView::setRecord(const AdwickInspectorHistory::AdRecord& record)
{
    auto steps = stepsOf(record);
    // Unchanged steps skip the redraw.
    if (steps == steps_)
        return;
    steps_ = std::move(steps);
    setNeedsDisplay();
}

// An empty view still gets one row for its "no request yet" line; three steps give 3 × 16 + 4 = 52
// points.
float AdwickInspectorTimelineView::heightForSteps() const { return std::max<float>(1, float(steps_.size())) * rowHeight + 4; }

void AdwickInspectorTimelineView::drawRect(GraphicsContext& context, const Rect&)
{
    auto font = Font::systemFont(10);
    Rect bounds = this->bounds();
    if (steps_.empty()) {
        context.setFillColor(Color::fromWhite(0.4f));
        TextLayout::draw(context, "no request yet", Point(4, 2), *font);
        return;
    }
    // Bars are scaled to the latest end, so the last step reaches the right end of the bar area.
    double span = 0;
    for (const auto& step : steps_)
        span = std::max(span, step.end);
    const float barLeft = nameWidth;
    // At least 10 points of bar area remain however narrow the view.
    const float barWidth = std::max<float>(10, bounds.width() - nameWidth - timeWidth);
    float y = 2;
    for (const auto& step : steps_) {
        Color ink = step.failed ? Color(0.8f, 0.1f, 0.1f) : Color::fromWhite(0.15f);
        context.setFillColor(ink);
        TextLayout::drawLine(context, step.name, Point(4, y), nameWidth - 6, *font, LineBreakMode::TruncateTail);
        // Zero-length steps still show as a tick.
        float from = span > 0 ? float(step.start / span) * barWidth : 0;
        float to = span > 0 ? float(step.end / span) * barWidth : 0;
        context.setFillColor(step.failed ? Color(0.85f, 0.2f, 0.2f) : Color(0.2f, 0.45f, 0.85f));
        // Bars are at least 2 points wide.
        context.fillRect(Rect(barLeft + from, y + 3, std::max(2.0f, to - from), rowHeight - 8));
        context.setFillColor(ink);
        // Each step's own duration: the time since the step before.
        std::string time = milliseconds(step.end - step.start);
        TextLayout::drawLine(context, time, Point(barLeft + barWidth + 4, y), timeWidth - 6, *font, LineBreakMode::Clip);
        y += rowHeight;
    }
}
