#pragma once

#include "platform/ui/SystemURLHandler.h"
#include "platform/ui/controls/AlertViewDelegate.h"

#include <memory>
#include <string>

namespace platform {

class AlertView;
class Window;

// What the emulated phone does with an address the application hands to
// the system: its own small apps answer on the emulated screen, above the
// application, and each gives the screen back when closed. Web addresses
// open in a browser screen, "tel:" asks to call the number and then shows
// the call, "mailto:" shows a message being written, and store addresses
// show the store's page address. Every address is also recorded and
// logged, as the plain handler does.
class PhoneURLHandler : public SystemURLHandler, public AlertViewDelegate, public std::enable_shared_from_this<PhoneURLHandler> {
public:
    static std::shared_ptr<PhoneURLHandler> create();

    enum class PhoneScreen { None, Browser, CallConfirmation, Call, Compose, Store };

    // Answers false (and shows nothing) for a scheme the phone has no app for.
    bool openURL(const URL&) override;

    PhoneScreen currentScreen() const { return screen_; }
    // The window of the screen on show, if any.
    std::shared_ptr<Window> screenWindow() const { return window_; }
    // Gives the screen back to the application.
    void closeScreen();

    // The phone's store: its scheme and its hosts.
    static bool isStoreAddress(const URL&);

    // The number a "tel:" address dials, with or without "//", unescaped.
    static std::string phoneNumber(const URL&);
    // The longest number the phone dials: digits, and characters in all
    // (separators, pauses and the like included). A longer number, or one
    // holding a control character, is refused: it could not be shown whole
    // in the call screen, and a cut one would dial someone else.
    static constexpr size_t maximumNumberDigits = 32;
    static constexpr size_t maximumNumberBytes = 64;
    static bool isDialable(std::string_view number);

    struct MailDraft {
        std::string to;
        std::string subject;
        std::string body;
    };
    // Recipient, subject and body of a "mailto:" address, unescaped; what
    // does not decode as UTF-8 is left as written.
    static MailDraft parseMailto(const URL&);

    // The level of the phone's screens: above the application's windows and
    // landing pages, below alerts.
    static constexpr float windowLevel = 500;

    void alertViewDidDismissWithButtonIndex(AlertView&, int buttonIndex) override;

private:
    PhoneURLHandler() = default;

    void showBrowser(const URL&);
    void confirmCall(const std::string& number);
    void showCall(const std::string& number);
    void showCompose(const MailDraft&);
    void showStore(const URL&);
    std::shared_ptr<class View> presentScreen(PhoneScreen, const std::string& title, const std::string& leftButton,
        const std::string& rightButton = {});

    PhoneScreen screen_ = PhoneScreen::None;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> previousKeyWindow_;
    std::string pendingNumber_;
};

}  // namespace platform
