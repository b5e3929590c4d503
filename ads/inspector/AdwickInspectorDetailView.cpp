/*
 * Shows one ad as a stack of subviews: a heading label, the timeline, then the error, request and
 * response sections. Each section is a plain view filled with labels by helpers that return the y
 * below what they added. setRecord decides what to rebuild. Switching ads clears everything. For
 * the same ad, the errors are rebuilt only when their count changes, and the request and response
 * sections are built once, on the first event of their kind. layOut then stacks the sections under
 * the timeline and fits the view's height to them.
 */
#include "ads/inspector/AdwickInspectorDetailView.h"

#include "ads/inspector/AdwickInspectorTimelineView.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializationException.h"
#include "json/JSONSerializer.h"
#include "platform/core/UTF8.h"
#include "platform/gfx/Font.h"
#include "platform/ui/controls/Label.h"

#include <algorithm>
#include <utility>

using namespace platform;
using Kind = AdwickInspectorEvent::Kind;

namespace {

constexpr float margin = 6;
constexpr float keyWidth = 110;
// About a hundred lines of the detail's width.
constexpr size_t largestResponseText = 6 * 1024;
const Color errorColor(0.8f, 0.1f, 0.1f);
const Color textColor = Color::fromWhite(0.1f);

// Writes value at the given depth and counts every newline in lines. Nested values share that one
// counter, so the limit holds across the whole tree. Once the limit is reached, writing stops with
// brackets left open, and indentedJSON adds its note after them.
void appendJSON(std::string& out, const Value& value, int depth, size_t& lines, size_t maximumLines)
{
    // Each new line is indented two spaces per level.
    auto newline = [&](int level) {
        out += '\n';
        ++lines;
        out.append(size_t(level) * 2, ' ');
    };
    const auto& writer = JSONSerializer::serializer();
    // Checked on entry, so a nested value reached after the limit writes nothing.
    if (lines >= maximumLines)
        return;
    // An object or an array: one item a line, cut off at the line limit.
    auto writeItems = [&](char open, char close, const auto& items, const auto& writeItem) {
        out += open;
        bool first = true;
        for (const auto& item : items) {
            if (!std::exchange(first, false))
                out += ',';
            newline(depth + 1);
            writeItem(item);
            // Returns before the closing line, so a list that is cut off adds no line past the
            // limit.
            if (lines >= maximumLines)
                return;
        }
        newline(depth);
        out += close;
    };
    // Empty objects and arrays go to the serializer's appendObject below, not through writeItems.
    if (value.isDictionary() && value.size()) {
        writeItems('{', '}', value.entries(), [&](const auto& entry) {
            out += writer.serializeString(entry.key.asString());
            out += ": ";
            appendJSON(out, entry.value, depth + 1, lines, maximumLines);
        });
    } else if (value.isArray() && value.size()) {
        writeItems('[', ']', value.elements(), [&](const Value& element) { appendJSON(out, element, depth + 1, lines, maximumLines); });
    } else if (value.isString()) {
        // Written for people: a slash needs no escape.
        std::string quoted = writer.serializeString(value.asString());
        // Drops a backslash only when a slash follows, and copies every escape pair whole, so an
        // escaped backslash is never taken as the start of another escape. For example, "\\\/"
        // comes out as "\\/".
        for (size_t i = 0; i < quoted.size(); ++i) {
            if (quoted[i] == '\\' && i + 1 < quoted.size()) {
                if (quoted[i + 1] != '/')
                    out += '\\';
                out += quoted[++i];
            } else {
                out += quoted[i];
            }
        }
    } else {
        writer.appendObject(out, value);
    }
}

std::string text(const Value* value)
{
    // Absent and null values read as empty, strings as their contents without quotes, and anything
    // else as its description.
    if (!value || value->isNull())
        return "";
    return value->isString() ? value->string() : value->description();
}

}  // namespace

std::shared_ptr<AdwickInspectorDetailView> AdwickInspectorDetailView::create(float width)
{
    return std::make_shared<AdwickInspectorDetailView>(width);
}

AdwickInspectorDetailView::AdwickInspectorDetailView(float width)
    : View(Rect(0, 0, width, 0))
{
}

std::string AdwickInspectorDetailView::indentedJSON(const Value& value, size_t maximumLines)
{
    std::string out;
    // The first line counts from 1, so maximumLines covers every line written, the first included.
    size_t lines = 1;
    try {
        appendJSON(out, value, 0, lines, maximumLines);
    } catch (const JSONSerializationException&) {
        return value.description();
    }
    if (lines >= maximumLines)
        out += "\n… (more lines left out)";
    return out;
}

float AdwickInspectorDetailView::addText(View& parent, std::string content, float y, float x, float width, Color color,
                                         bool monospaced, size_t limit)
{
    // Text longer than limit is shortened by UTF8::prefix and given an ellipsis. The response
    // section passes its own larger limit.
    if (content.size() > limit)
        content = std::string(UTF8::prefix(content, limit)) + "…";
    auto label = Label::create(Rect(x, y, width, 0));
    label->setFont(monospaced ? Font::withName("Courier", 9) : Font::systemFont(10));
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharacterWrap);
    label->setText(std::move(content));
    // Measured against a very tall bound so the full wrapped height is found. The 12-point minimum
    // keeps a row for empty text.
    Size fits = label->sizeThatFits(Size(width, 100000));
    label->setFrame(Rect(x, y, width, std::max<float>(fits.height, 12)));
    parent.addSubview(label);
    return y + label->frame().height();
}

float AdwickInspectorDetailView::addHeading(View& parent, const std::string& content, float y)
{
    // The heading label is 14 high at y + 4, and the next content always starts 20 below y.
    auto label = Label::create(Rect(margin, y + 4, parent.bounds().width() - 2 * margin, 14));
    label->setFont(Font::boldSystemFont(11));
    label->setTextColor(textColor);
    label->setText(content);
    parent.addSubview(label);
    return y + 20;
}

namespace {

// No background of their own: the scroll view's white shows through, and
// nothing is filled twice.
std::shared_ptr<View> emptySection(float width) { return View::create(Rect(0, 0, width, 0)); }

// Keeps the section's origin and width and changes only its height.
void fitHeight(View& section, float height) { section.setFrame(Rect(section.frame().origin, Size(section.bounds().width(), height))); }

}  // namespace

void AdwickInspectorDetailView::buildErrors(const AdwickInspectorHistory::AdRecord& record)
{
    errors_ = emptySection(bounds().width());
    const float inner = bounds().width() - 2 * margin;
    float y = 0;
    // The count restarts and is rebuilt by the loop, so it ends equal to the count that setRecord
    // compares against.
    shownErrors_ = 0;
    for (const auto& event : record.events) {
        bool failure = event.kind() == Kind::Failure;
        // Errors come from two kinds of event: failures, whose own fields hold stage, domain, code
        // and message, and downloads that carry an "error" dictionary with the same keys.
        const Value* error = event.kind() == Kind::Download ? event.field("error") : nullptr;
        if (!failure && !error)
            continue;
        if (shownErrors_++ == 0)
            y = addHeading(*errors_, "Errors", y);
        const Value& fields = failure ? event.fields() : *error;
        // For example, a download of u that fails with domain D and code 3 reads "download u: D
        // 3", followed by " — " and the message when there is one.
        std::string line = (failure ? text(fields.find("stage")) + ": " : "download " + text(event.field("url")) + ": ")
            + text(fields.find("domain")) + " " + text(fields.find("code"));
        if (auto message = text(fields.find("message")); !message.empty())
            line += " — " + message;
        y = addText(*errors_, line, y, margin, inner, errorColor) + 2;
    }
    fitHeight(*errors_, y);
}

void AdwickInspectorDetailView::buildRequest(const AdwickInspectorEvent& request)
{
    request_ = emptySection(bounds().width());
    const float inner = bounds().width() - 2 * margin;
    float y = addHeading(*request_, "Request", 0);
    y = addText(*request_, text(request.field("url")), y, margin, inner, Color::fromWhite(0.35f), true) + 4;
    if (const Value* params = request.field("params")) {
        for (const auto& entry : params->entries()) {
            // The key column is keyWidth − 4 wide so it keeps a gap before the values. Each row is
            // as tall as the taller of its key and its value.
            float keyBottom = addText(*request_, entry.key.string(), y, margin, keyWidth - 4, textColor, true);
            float valueBottom = addText(*request_, text(&entry.value), y, margin + keyWidth, inner - keyWidth, textColor, true);
            y = std::max(keyBottom, valueBottom) + 1;
        }
    }
    fitHeight(*request_, y);
}

void AdwickInspectorDetailView::buildResponse(const AdwickInspectorEvent& response)
{
    response_ = emptySection(bounds().width());
    const float inner = bounds().width() - 2 * margin;
    float y = addHeading(*response_,
                         "Response · HTTP " + text(response.field("status")) + " · " + text(response.field("bytes")) + " bytes", 0);
    std::string body = text(response.field("body"));
    // The body is shown as indented JSON only if it parses as a dictionary; otherwise the raw text
    // is shown. Either way it is cut at largestResponseText bytes.
    auto parsed = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(body));
    y = addText(*response_, parsed ? indentedJSON(*parsed) : body, y, margin, inner, textColor, true, largestResponseText) + 6;
    fitHeight(*response_, y);
}

void AdwickInspectorDetailView::setRecord(const AdwickInspectorHistory::AdRecord& record)
{
    const float width = bounds().width();
    // shownAd_ starts empty, so the first record always counts as a new ad.
    bool sameAd = shownAd_ == record.number;
    if (!sameAd) {
        // Iterates over a copy of the subview list, since removing a subview from its superview
        // changes that list.
        for (auto subviews = this->subviews(); const auto& subview : subviews)
            subview->removeFromSuperview();
        heading_ = Label::create(Rect(margin, 4, width - 2 * margin, 14));
        heading_->setFont(Font::boldSystemFont(11));
        heading_->setTextColor(textColor);
        addSubview(heading_);
        timeline_ = AdwickInspectorTimelineView::create(Rect(0, 20, width, 0));
        addSubview(timeline_);
        errors_.reset();
        request_.reset();
        response_.reset();
        shownErrors_ = 0;
        shownAd_ = record.number;
    }
    std::string heading = "Ad #" + std::to_string(record.number) + (record.form().empty() ? "" : " · " + record.form()) + " · "
        + record.stateName();
    if (heading != heading_->text())
        heading_->setText(heading);
    timeline_->setRecord(record);

    size_t errorCount = 0;
    // Counts with the same test that buildErrors uses, so the section is rebuilt only when the
    // number of errors has changed.
    for (const auto& event : record.events)
        errorCount += event.kind() == Kind::Failure || (event.kind() == Kind::Download && event.field("error"));
    if (!errors_ || errorCount != shownErrors_) {
        if (errors_)
            errors_->removeFromSuperview();
        buildErrors(record);
        addSubview(errors_);
    }
    // Built only while missing: later events of these kinds for the same ad don't change what is
    // shown.
    if (const auto* request = record.first(Kind::Request); request && !request_) {
        buildRequest(*request);
        addSubview(request_);
    }
    if (const auto* response = record.first(Kind::Response); response && !response_) {
        buildResponse(*response);
        addSubview(response_);
    }
    layOut();
}

void AdwickInspectorDetailView::layOut()
{
    const float width = bounds().width();
    // Sections start at 20, below the heading placed at 4 with a height of 14.
    float y = 20;
    // Frames are set only when they differ, so an unchanged layout touches nothing.
    if (Rect timeline(0, y, width, timeline_->heightForSteps()); timeline_->frame() != timeline)
        timeline_->setFrame(timeline);
    y += timeline_->frame().height();
    for (const auto* section : {&errors_, &request_, &response_}) {
        if (!*section)
            continue;
        if ((*section)->frame().y() != y)
            (*section)->setFrame(Rect(Point(0, y), (*section)->bounds().size));
        y += (*section)->bounds().height();
    }
    // The view's height is the bottom of the last section plus a margin.
    if (frame().height() != y + margin)
        setFrame(Rect(frame().origin, Size(width, y + margin)));
}
