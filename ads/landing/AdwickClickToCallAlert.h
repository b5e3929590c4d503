#pragma once

#include "platform/core/URL.h"
#include "platform/ui/controls/AlertViewDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class AdwickURLDownload;
namespace platform {
class AlertView;
}

// The "call" click action: asks "Call <number>?" on systems before version 3,
// else places the call at once. Placing the call hands the "tel:" address to
// the application's openURL, and the phone's own call screen asks the user
// before dialling. An acquisition address, when given, is fetched first; the
// call follows whether that fetch succeeds or not.
//
// The banner controller creates it and lets go: it keeps itself alive while
// it waits for a button or for the acquisition fetch, and lets go of itself
// once the call has been placed or the alert cancelled.
class AdwickClickToCallAlert : public platform::AlertViewDelegate, public std::enable_shared_from_this<AdwickClickToCallAlert> {
public:
    // initWithPhoneNumber:acquisitionURL: nullptr (after a log line) when the
    // number is missing or empty.
    static std::shared_ptr<AdwickClickToCallAlert> create(const std::optional<platform::URL>& phoneNumber,
                                                          std::optional<std::string> acquisitionURL);

    void showOrCall();
    // showOrCall on a system of that version text ("3.1.2").
    void showOrCallOnSystemVersion(std::string_view systemVersion);
    static bool asksBeforeCalling(std::string_view systemVersion);
    // The address's text with every "tel:" and "//" taken out.
    static std::string displayNumber(std::string_view phoneAddress);

    void alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) override;
    // An alert taken away without a tap ends the action like Cancel.
    void alertViewDidDismissWithButtonIndex(platform::AlertView&, int buttonIndex) override;
    void startClickToCall();
    void downloadDidSucceed(AdwickURLDownload&);
    void downloadDidFail(AdwickURLDownload&);

    const platform::URL& phoneNumberURL() const { return phoneNumberURL_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }
    const std::shared_ptr<platform::AlertView>& alertView() const { return alert_; }

private:
    AdwickClickToCallAlert(platform::URL phoneNumber, std::optional<std::string> acquisitionURL)
        : phoneNumberURL_(std::move(phoneNumber)), acquisitionEventURL_(std::move(acquisitionURL)) {}
    void placeCall(AdwickURLDownload&);

    platform::URL phoneNumberURL_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<AdwickURLDownload> download_;
    std::shared_ptr<AdwickClickToCallAlert> selfWhileWorking_;
    bool callStarted_ = false;
};
