#include "ads/inspector/AdwickInspectorDetailView.h"

#include "ads/inspector/AdwickInspectorTimelineView.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializationException.h"
#include "json/JSONSerializer.h"
#include "platform/gfx/Font.h"
#include "platform/ui/controls/Label.h"

#include <algorithm>

using namespace platform;
using Kind = AdwickInspectorEvent::Kind;

namespace {

constexpr float margin = 6;
constexpr float keyWidth = 110;
const Color errorColor(0.8f, 0.1f, 0.1f);
const Color textColor = Color::fromWhite(0.1f);

void appendJSON(std::string& out, const Value& value, int depth, size_t& lines, size_t maximumLines)
{
    auto newline = [&](int level) {
        out += '\n';
        ++lines;
        out.append(size_t(level) * 2, ' ');
    };
    const auto& writer = JSONSerializer::serializer();
    if (lines >= maximumLines)
        return;
    if (value.isDictionary() && value.size()) {
        out += '{';
        bool first = true;
        for (const auto& entry : value.entries()) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            out += writer.serializeString(entry.key.asString());
            out += ": ";
            appendJSON(out, entry.value, depth + 1, lines, maximumLines);
            if (lines >= maximumLines)
                return;
        }
        newline(depth);
        out += '}';
    } else if (value.isArray() && value.size()) {
        out += '[';
        bool first = true;
        for (const auto& element : value.elements()) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            appendJSON(out, element, depth + 1, lines, maximumLines);
            if (lines >= maximumLines)
                return;
        }
        newline(depth);
        out += ']';
    } else if (value.isString()) {
        // Written for people: a slash needs no escape.
        std::string quoted = writer.serializeString(value.asString());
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
    setBackgroundColor(Color::white());
}

std::string AdwickInspectorDetailView::indentedJSON(const Value& value, size_t maximumLines)
{
    std::string out;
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

float AdwickInspectorDetailView::addText(const std::string& content, float y, float x, float width, Color color, bool monospaced)
{
    auto label = Label::create(Rect(x, y, width, 0));
    label->setFont(monospaced ? Font::withName("Courier", 9) : Font::systemFont(10));
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::CharacterWrap);
    label->setText(content);
    Size fits = label->sizeThatFits(Size(width, 100000));
    label->setFrame(Rect(x, y, width, std::max<float>(fits.height, 12)));
    addSubview(label);
    return y + label->frame().height();
}

float AdwickInspectorDetailView::addHeading(const std::string& content, float y)
{
    auto label = Label::create(Rect(margin, y + 4, bounds().width() - 2 * margin, 14));
    label->setFont(Font::boldSystemFont(11));
    label->setTextColor(textColor);
    label->setText(content);
    addSubview(label);
    return y + 20;
}

void AdwickInspectorDetailView::setRecord(const AdwickInspectorHistory::AdRecord& record)
{
    for (auto subviews = this->subviews(); const auto& subview : subviews)
        subview->removeFromSuperview();
    const float width = bounds().width();
    const float inner = width - 2 * margin;
    float y = addHeading("Ad #" + std::to_string(record.number) + (record.form().empty() ? "" : " · " + record.form()) + " · "
                             + record.stateName(),
                         0);

    timeline_ = AdwickInspectorTimelineView::create(Rect(0, y, width, 0));
    timeline_->setRecord(record);
    timeline_->setFrame(Rect(0, y, width, timeline_->heightForSteps()));
    addSubview(timeline_);
    y += timeline_->frame().height();

    bool headed = false;
    for (const auto& event : record.events) {
        const AdwickInspectorEvent* failure = nullptr;
        if (event.kind() == Kind::Failure)
            failure = &event;
        const Value* error = event.kind() == Kind::Download ? event.field("error") : nullptr;
        if (!failure && !error)
            continue;
        if (!headed)
            y = addHeading("Errors", y);
        headed = true;
        const Value& fields = failure ? event.fields() : *error;
        std::string line = (failure ? text(fields.find("stage")) + ": " : "download " + text(event.field("url")) + ": ")
            + text(fields.find("domain")) + " " + text(fields.find("code"));
        if (auto message = text(fields.find("message")); !message.empty())
            line += " — " + message;
        y = addText(line, y, margin, inner, errorColor) + 2;
    }

    if (const auto* request = record.first(Kind::Request)) {
        y = addHeading("Request", y);
        y = addText(text(request->field("url")), y, margin, inner, Color::fromWhite(0.35f), true) + 4;
        if (const Value* params = request->field("params")) {
            for (const auto& entry : params->entries()) {
                float top = y;
                float keyBottom = addText(entry.key.string(), top, margin, keyWidth - 4, textColor, true);
                float valueBottom = addText(text(&entry.value), top, margin + keyWidth, inner - keyWidth, textColor, true);
                y = std::max(keyBottom, valueBottom) + 1;
            }
        }
    }

    if (const auto* response = record.first(Kind::Response)) {
        y = addHeading("Response · HTTP " + text(response->field("status")) + " · " + text(response->field("bytes")) + " bytes", y);
        std::string body = text(response->field("body"));
        auto parsed = JSONDeserializer::deserializer().deserializeAsDictionary(std::string_view(body));
        y = addText(parsed ? indentedJSON(*parsed) : body.substr(0, 4096), y, margin, inner, textColor, true) + 6;
    }
    setFrame(Rect(frame().origin, Size(width, y + margin)));
    setNeedsDisplay();
}
