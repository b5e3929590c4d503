/*
 * Opens addresses the way a phone would: web pages, store addresses, tel: calls and mailto: drafts
 * each get a full-screen window above the application. openURL sorts the address, closes any open
 * screen and calls the matching show method. presentScreen builds the window with an optional
 * navigation bar and remembers the key window to hand back; closeScreen hides the window and
 * restores that key window. A tel: address first goes through a confirmation alert, and the
 * alert's dismissal starts the call screen.
 */
#include "platform/web/PhoneURLHandler.h"

#include "platform/core/ASCII.h"
#include "platform/core/Log.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/AlertView.h"
#include "platform/ui/controls/BarButtonItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/controls/NavigationBar.h"
#include "platform/ui/controls/NavigationItem.h"
#include "platform/web/WebView.h"

#include <array>

namespace platform {

namespace {

// The HTTP hosts that count as store addresses, compared without regard to case.
constexpr std::array<std::string_view, 4> storeHosts = {"apps.store.test", "buy.store.test", "ax.apps.store.test", "ax.buy.store.test"};
constexpr float barHeight = 44;

// Text that cannot be percent-unescaped is used as written.
std::string unescaped(std::string_view text) { return URL::percentUnescape(text).value_or(std::string(text)); }

std::shared_ptr<Label> makeLabel(const Rect& frame, const std::string& text, std::shared_ptr<Font> font, Color color, int lines = 1)
{
    auto label = Label::create(frame);
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextColor(color);
    label->setNumberOfLines(lines);
    // The label has no background, so the screen colour shows behind it.
    label->setBackgroundColor(std::nullopt);
    return label;
}

}  // namespace

// Created through a shared pointer because the screens' button callbacks and the alert delegate
// use shared_from_this.
std::shared_ptr<PhoneURLHandler> PhoneURLHandler::create() { return std::shared_ptr<PhoneURLHandler>(new PhoneURLHandler); }

bool PhoneURLHandler::isStoreAddress(const URL& url)
{
    // Any itms address is a store address whatever its host; other schemes also need to be an HTTP
    // address on one of storeHosts.
    if (ASCII::equalIgnoringCase(url.scheme(), "itms"))
        return true;
    if (!url.isHTTP())
        return false;
    for (auto host : storeHosts) {
        if (ASCII::equalIgnoringCase(url.host(), host))
            return true;
    }
    return false;
}

PhoneURLHandler::MailDraft PhoneURLHandler::parseMailto(const URL& url)
{
    MailDraft draft;
    // The recipient comes from the path; then the query is split into fields at '&'. For example,
    // "mailto:x?To=y&subject=Hi%20there" gives to "x, y" and subject "Hi there". Fields without
    // '=' are skipped, names are matched without regard to case, and a repeated subject or body
    // keeps the last value.
    draft.to = unescaped(url.path());
    std::string_view query = url.query() ? std::string_view(*url.query()) : std::string_view();
    while (!query.empty()) {
        size_t end = query.find('&');
        std::string_view field = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        size_t equals = field.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string name = ASCII::lowercased(field.substr(0, equals));
        std::string value = unescaped(field.substr(equals + 1));
        if (name == "subject")
            draft.subject = value;
        else if (name == "body")
            draft.body = value;
        else if (name == "to")
            draft.to = draft.to.empty() ? value : draft.to + ", " + value;
    }
    return draft;
}

bool PhoneURLHandler::openURL(const URL& url)
{
    const std::string& scheme = url.scheme();
    bool known = url.isHTTP() || isStoreAddress(url) || ASCII::equalIgnoringCase(scheme, "tel") || ASCII::equalIgnoringCase(scheme, "mailto");
    // The base handler sees every address, known or not, before this handler decides what to show.
    SystemURLHandler::openURL(url);
    if (!known) {
        Log::write("phone: no app opens " + scheme + " addresses");
        return false;
    }
    bool isCall = ASCII::equalIgnoringCase(scheme, "tel");
    std::string number = isCall ? phoneNumber(url) : std::string();
    // The number is checked after unescaping, so "%0A" in the address becomes a control character
    // and the call is refused.
    if (isCall && !isDialable(number)) {
        Log::write("phone: will not call a number of " + std::to_string(number.size()) + " bytes (at most "
            + std::to_string(maximumNumberDigits) + " digits and " + std::to_string(maximumNumberBytes) + " bytes, no control characters)");
        return false;
    }
    // One of the phone's screens at a time: a newer address takes its place.
    closeScreen();
    // Store addresses are checked first, because their HTTP hosts would otherwise open in the
    // browser.
    if (isStoreAddress(url))
        showStore(url);
    else if (isCall)
        confirmCall(number);
    else if (ASCII::equalIgnoringCase(scheme, "mailto"))
        showCompose(parseMailto(url));
    else
        showBrowser(url);
    return true;
}

std::shared_ptr<View> PhoneURLHandler::presentScreen(PhoneScreen screen, const std::string& title, const std::string& leftButton,
    const std::string& rightButton)
{
    screen_ = screen;
    // The key window at this moment is remembered for closeScreen, unless it is this handler's own
    // window.
    if (auto key = Application::shared().keyWindow(); key && key != window_)
        previousKeyWindow_ = key;
    // presentScreen only replaces window_; openURL has already closed any earlier screen by this
    // point.
    window_ = Window::create(Screen::mainScreen().bounds());
    window_->setWindowLevel(windowLevel);
    auto content = View::create(Screen::mainScreen().applicationFrame());
    content->setBackgroundColor(Color::fromWhite(0.95f));
    window_->addSubview(content);
    std::weak_ptr<PhoneURLHandler> weak = shared_from_this();
    // The callbacks capture a weak pointer, so a button that outlives the handler does nothing,
    // and the window's buttons do not keep the handler alive.
    auto close = [weak](BarButtonItem&) {
        if (auto self = weak.lock())
            self->closeScreen();
    };
    // A navigation bar is built only when there is a title or a left button. The right button only
    // logs a send and closes the screen.
    if (!title.empty() || !leftButton.empty()) {
        auto bar = NavigationBar::create(Rect(0, 0, content->bounds().width(), barHeight));
        auto item = NavigationItem::create(title);
        if (!leftButton.empty())
            item->setLeftBarButtonItem(BarButtonItem::createWithTitle(leftButton, BarButtonItem::Style::Bordered, close));
        if (!rightButton.empty()) {
            item->setRightBarButtonItem(BarButtonItem::createWithTitle(rightButton, BarButtonItem::Style::Done, [weak](BarButtonItem&) {
                if (auto self = weak.lock()) {
                    Log::write("phone: message sent");
                    self->closeScreen();
                }
            }));
        }
        bar->setItems({item});
        content->addSubview(bar);
    }
    window_->makeKeyAndVisible();
    return content;
}

void PhoneURLHandler::closeScreen()
{
    // A call confirmation opens no window, so closing returns here and leaves screen_ unchanged.
    if (!window_)
        return;
    // window_ is cleared before the window is hidden, so any call back into the handler during the
    // hand-back finds no screen open.
    auto window = std::move(window_);
    window->setHidden(true);
    screen_ = PhoneScreen::None;
    Application::shared().restoreKeyWindow(previousKeyWindow_.lock());
    Log::write("phone: back to the application");
}

void PhoneURLHandler::showBrowser(const URL& url)
{
    Log::write("phone: browser opens " + url.absoluteString());
    auto content = presentScreen(PhoneScreen::Browser, url.host(), "App");
    Rect bounds = content->bounds();
    // The page fills the content area below the bar and is scaled to fit.
    auto page = WebView::create({0, barHeight, bounds.width(), bounds.height() - barHeight});
    page->setScalesPageToFit(true);
    content->addSubview(page);
    page->loadRequest(URLRequest(url));
}

// Authority and path are joined before unescaping, so "tel:555%200123" gives "555 0123".
std::string PhoneURLHandler::phoneNumber(const URL& url)
{
    // "tel://555-0123" carries the number where a host would be.
    return unescaped((url.hasAuthority() ? url.authority() : std::string()) + url.path());
}

bool PhoneURLHandler::isDialable(std::string_view number)
{
    // Empty numbers and numbers longer than maximumNumberBytes fail. Any byte below 0x20, or equal
    // to 0x7F, also fails; bytes from 0x80 up are allowed. Only ASCII digits count toward
    // maximumNumberDigits, so spaces, dashes and '+' do not.
    if (number.empty() || number.size() > maximumNumberBytes)
        return false;
    size_t digits = 0;
    for (char c : number) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            return false;
        digits += c >= '0' && c <= '9';
    }
    return digits <= maximumNumberDigits;
}

void PhoneURLHandler::confirmCall(const std::string& number)
{
    Log::write("phone: asks to call " + number);
    // No window is opened yet: the alert asks first, and this handler, as the alert's delegate,
    // opens the call screen once the alert is dismissed.
    screen_ = PhoneScreen::CallConfirmation;
    pendingNumber_ = number;
    auto alert = AlertView::create(number, "", shared_from_this(), "Cancel", {"Call"});
    alert->show();
}

void PhoneURLHandler::alertViewDidDismissWithButtonIndex(AlertView&, int buttonIndex)
{
    // After the dismissal, so that the alert's hand-back of the key window
    // does not land beneath the call screen.
    if (screen_ != PhoneScreen::CallConfirmation)
        return;
    screen_ = PhoneScreen::None;
    // Only button index 1 starts the call; every other index counts as cancelled. The number is
    // read from pendingNumber_, which a later confirmation overwrites.
    if (buttonIndex == 1) {
        showCall(pendingNumber_);
    } else {
        Log::write("phone: call cancelled");
    }
}

void PhoneURLHandler::showCall(const std::string& number)
{
    Log::write("phone: calling " + number);
    // With no title and no left button, the call screen has no navigation bar.
    auto content = presentScreen(PhoneScreen::Call, "", "");
    content->setBackgroundColor(Color(0.08f, 0.1f, 0.14f, 1));
    float width = content->bounds().width();
    content->addSubview(makeLabel({20, 90, width - 40, 48}, number, Font::boldSystemFont(36), Color::white()));
    content->addSubview(makeLabel({20, 142, width - 40, 24}, "calling…", Font::systemFont(18), Color::fromWhite(0.75f)));
    auto end = Button::create(Button::Type::RoundedRect, {40, content->bounds().height() - 110, width - 80, 56});
    end->setTitle("End");
    end->setFont(Font::boldSystemFont(22));
    end->setTitleColor(Color(0.85f, 0.1f, 0.1f, 1));
    std::weak_ptr<PhoneURLHandler> weak = shared_from_this();
    end->addTarget(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) {
            Log::write("phone: call ended");
            self->closeScreen();
        }
    });
    content->addSubview(end);
    // This centres both labels; the button is not a Label, so it is left as it is.
    for (const auto& view : content->subviews()) {
        if (auto label = std::dynamic_pointer_cast<Label>(view))
            label->setTextAlignment(TextAlignment::Center);
    }
}

void PhoneURLHandler::showCompose(const MailDraft& draft)
{
    Log::write("phone: new message to \"" + draft.to + "\", subject \"" + draft.subject + "\"");
    // Both bar buttons close the screen; only Send logs that the message went out.
    auto content = presentScreen(PhoneScreen::Compose, "New Message", "Cancel", "Send");
    content->setBackgroundColor(Color::white());
    float width = content->bounds().width();
    auto small = Font::systemFont(15);
    Color grey = Color::fromWhite(0.45f);
    content->addSubview(makeLabel({10, 52, width - 20, 22}, "To: " + draft.to, small, grey));
    content->addSubview(makeLabel({10, 80, width - 20, 22}, "Subject: " + draft.subject, small, grey));
    auto rule = View::create({0, 108, width, 1});
    rule->setBackgroundColor(Color::fromWhite(0.8f));
    content->addSubview(rule);
    // The body takes the rest of the screen below the rule, with a line count of 0.
    content->addSubview(makeLabel({10, 116, width - 20, content->bounds().height() - 126}, draft.body, Font::systemFont(16), Color::black(), 0));
}

void PhoneURLHandler::showStore(const URL& url)
{
    Log::write("phone: store opens " + url.absoluteString());
    auto content = presentScreen(PhoneScreen::Store, "Store", "Done");
    float width = content->bounds().width();
    content->addSubview(makeLabel({20, 70, width - 40, 24}, "The store opens this page:", Font::boldSystemFont(17), Color::black()));
    // Only the address is shown; no page is loaded for store addresses.
    content->addSubview(makeLabel({20, 100, width - 40, 120}, url.absoluteString(), Font::systemFont(15), Color(0.1f, 0.3f, 0.7f, 1), 0));
}

}  // namespace platform
