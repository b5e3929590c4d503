/*
 * Runs the question and the call for an ad whose click gives a phone address. create turns the
 * address into a display number and prepares a Cancel/Call alert. showOrCall shows that alert only
 * when the system's major version is below 3; otherwise it starts the call at once. Starting a
 * call first records the acquisition by downloading its address, if there is one, and then opens
 * the phone address whether that download succeeds or fails. selfWhileWorking_ keeps the object
 * alive while the alert is up or the download runs.
 */
#include "ads/landing/AdwickClickToCallAlert.h"

#include "ads/core/AdwickURLDownload.h"
#include "ads/landing/AdwickAlertText.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/controls/AlertView.h"

#include <charconv>

using platform::Log;

std::shared_ptr<AdwickClickToCallAlert> AdwickClickToCallAlert::create(const std::optional<platform::URL>& phoneNumber,
                                                                       std::optional<std::string> acquisitionURL)
{
    if (!phoneNumber) {
        Log::write("No phone number in click response.");
        return nullptr;
    }
    std::string number = displayNumber(phoneNumber->absoluteString());
    if (number.empty()) {
        Log::write("Empty phone number in click response.");
        return nullptr;
    }
    std::shared_ptr<AdwickClickToCallAlert> alert(new AdwickClickToCallAlert(*phoneNumber, std::move(acquisitionURL)));
    auto& localizer = AdwickLocalizer::sharedLocalizer();
    alert->alert_ = platform::AlertView::create(AdwickAlertText::format(localizer.localizedStringForKey("Call %@?"), number), "",
                                                alert, localizer.localizedStringForKey("Cancel"),
                                                {localizer.localizedStringForKey("Call")});
    return alert;
}

std::string AdwickClickToCallAlert::displayNumber(std::string_view phoneAddress)
{
    std::string number(phoneAddress);
    for (std::string_view piece : {std::string_view("tel:"), std::string_view("//")}) {
        for (size_t at; (at = number.find(piece)) != std::string::npos;)
            number.erase(at, piece.size());
    }
    return number;
}

bool AdwickClickToCallAlert::asksBeforeCalling(std::string_view systemVersion)
{
    // The integer value of the part before the first "."; no digits count as 0.
    std::string_view major = systemVersion.substr(0, systemVersion.find('.'));
    while (!major.empty() && (major.front() == ' ' || major.front() == '\t'))
        major.remove_prefix(1);
    if (!major.empty() && major.front() == '+')
        major.remove_prefix(1);
    // If no digits parse, value stays 0. So "2.2.1" gives 2 and asks, "" gives 0 and asks, and
    // "10.3" gives 10 and does not ask.
    long value = 0;
    std::from_chars(major.data(), major.data() + major.size(), value);
    return value < 3;
}

void AdwickClickToCallAlert::showOrCall()
{
    showOrCallOnSystemVersion(platform::Device::current().systemVersion);
}

void AdwickClickToCallAlert::showOrCallOnSystemVersion(std::string_view systemVersion)
{
    if (asksBeforeCalling(systemVersion)) {
        // Held until a button answers or the alert goes away.
        selfWhileWorking_ = shared_from_this();
        alert_->show();
        return;
    }
    // No question here: the phone's call screen confirms every "tel:" address.
    startClickToCall();
}

void AdwickClickToCallAlert::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex)
{
    // Moving the hold out releases it on return, unless startClickToCall takes it again for the
    // download.
    auto keepUntilReturn = std::move(selfWhileWorking_);
    if (buttonIndex != alert.cancelButtonIndex())
        startClickToCall();
}

void AdwickClickToCallAlert::alertViewDidDismissWithButtonIndex(platform::AlertView&, int)
{
    // Once a call has started, the hold belongs to the download and must outlive the alert.
    if (!callStarted_)
        selfWhileWorking_.reset();
}

void AdwickClickToCallAlert::startClickToCall()
{
    // Repeats are ignored, so one object places at most one call.
    if (callStarted_)
        return;
    callStarted_ = true;
    if (!acquisitionEventURL_) {
        platform::Application::shared().openURL(phoneNumberURL_);
        selfWhileWorking_.reset();
        return;
    }
    download_ = AdwickURLDownload::create();
    std::weak_ptr<AdwickClickToCallAlert> weakSelf = shared_from_this();
    download_->setDelegate(weakSelf);
    download_->setSuccessSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->downloadDidSucceed(download);
    });
    download_->setFailureSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->downloadDidFail(download);
    });
    // The download's callbacks hold this object only weakly, so this hold keeps both alive until
    // placeCall.
    selfWhileWorking_ = shared_from_this();
    download_->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void AdwickClickToCallAlert::downloadDidSucceed(AdwickURLDownload& download)
{
    placeCall(download);
}

void AdwickClickToCallAlert::downloadDidFail(AdwickURLDownload& download)
{
    Log::write("Failed to record click-to-call acquisition.");
    placeCall(download);
}

void AdwickClickToCallAlert::placeCall(AdwickURLDownload& download)
{
    // Success and failure both end here, so the call goes ahead even when the acquisition was not
    // recorded.
    auto keepUntilReturn = std::move(selfWhileWorking_);
    platform::Application::shared().openURL(phoneNumberURL_);
    download.cancel();
    download_.reset();
}
