/*
 * Shows an "Add <organization> to your Address Book?" alert built from a click response's contact
 * dictionary, and on the non-cancel button saves the card and then fetches the acquisition address
 * if there is one. From show until the tap is handled, the alert is dismissed unanswered, or the
 * fetch ends, the object holds a strong reference to itself in selfWhileWorking_. The download
 * callbacks hold only weak pointers, so that reference is what keeps the object alive. answered_
 * lets the card be added at most once.
 */
#include "ads/landing/AdwickClickToContactsAlert.h"

#include "ads/core/AdwickURLDownload.h"
#include "ads/landing/AdwickAlertText.h"
#include "ads/landing/AdwickContact.h"
#include "ads/services/AdwickLocalizer.h"
#include "platform/core/Log.h"
#include "platform/ui/controls/AlertView.h"

using platform::Log;

std::shared_ptr<AdwickClickToContactsAlert> AdwickClickToContactsAlert::create(const std::optional<platform::Value>& contact,
                                                                               std::optional<std::string> acquisitionURL)
{
    if (!contact || !contact->isDictionary()) {
        Log::write("No contact information in click response.");
        return nullptr;
    }
    // The constructor is private, so std::make_shared cannot reach it and the object is built with
    // new.
    std::shared_ptr<AdwickClickToContactsAlert> alert(new AdwickClickToContactsAlert);
    alert->contact_ = AdwickContact::create(*contact);
    alert->acquisitionEventURL_ = std::move(acquisitionURL);
    // The contact is parsed before the organization check, so a dictionary without a string
    // organization yields nullptr and the parsed contact is dropped with the alert.
    const auto& organization = alert->contact_->organization();
    if (!organization || organization->empty()) {
        Log::write("No organization name in the contact information in click response.");
        return nullptr;
    }
    auto& localizer = AdwickLocalizer::sharedLocalizer();
    alert->alert_ = platform::AlertView::create(
        AdwickAlertText::format(localizer.localizedStringForKey("Add %@ to your Address Book?"), *organization), "", alert,
        localizer.localizedStringForKey("Cancel"), {localizer.localizedStringForKey("Add")});
    return alert;
}

void AdwickClickToContactsAlert::show()
{
    // The self-reference starts here rather than in create, so an alert that is created but never
    // shown is freed as soon as its creator lets go.
    selfWhileWorking_ = shared_from_this();
    alert_->show();
}

void AdwickClickToContactsAlert::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex)
{
    // Moving the reference into a local frees the object when this call returns, unless it is
    // taken again below for the fetch.
    auto keepUntilReturn = std::move(selfWhileWorking_);
    if (buttonIndex == alert.cancelButtonIndex() || answered_)
        return;
    answered_ = true;
    contact_->addToAddressBook();
    if (!acquisitionEventURL_)
        return;
    download_ = AdwickURLDownload::create();
    // selfWhileWorking_ is taken again just before the fetch starts, so the object survives until
    // one of these callbacks arrives.
    std::weak_ptr<AdwickClickToContactsAlert> weakSelf = shared_from_this();
    download_->setDelegate(weakSelf);
    download_->setSuccessSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->downloadDidSucceed(download);
    });
    download_->setFailureSelector([weakSelf](AdwickURLDownload& download) {
        if (auto self = weakSelf.lock())
            self->downloadDidFail(download);
    });
    selfWhileWorking_ = shared_from_this();
    download_->loadContentsOfURLAtString(*acquisitionEventURL_);
}

void AdwickClickToContactsAlert::alertViewDidDismissWithButtonIndex(platform::AlertView&, int)
{
    // After an answer the reference is either already gone or held for the fetch, which a
    // dismissal must not cut short.
    if (!answered_)
        selfWhileWorking_.reset();
}

void AdwickClickToContactsAlert::downloadDidSucceed(AdwickURLDownload& download)
{
    finish(download);
}

void AdwickClickToContactsAlert::downloadDidFail(AdwickURLDownload& download)
{
    Log::write("Failed to record click-to-contacts acquisition.");
    finish(download);
}

void AdwickClickToContactsAlert::finish(AdwickURLDownload& download)
{
    // The local keeps the object alive until the download has been cancelled and dropped.
    auto keepUntilReturn = std::move(selfWhileWorking_);
    download.cancel();
    download_.reset();
}
