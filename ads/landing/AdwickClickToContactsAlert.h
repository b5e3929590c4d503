#pragma once

#include "platform/core/Value.h"
#include "platform/ui/controls/AlertViewDelegate.h"

#include <memory>
#include <optional>
#include <string>

class AdwickContact;
class AdwickURLDownload;
namespace platform {
class AlertView;
}

// The "contact" click action: asks "Add <organization> to your Address
// Book?" and on "Add" saves the organization's card (AdwickContact), then
// fetches the acquisition address when there is one.
//
// The banner controller creates it and lets go: it keeps itself alive while
// shown and while its acquisition fetch runs, and lets go of itself then.
class AdwickClickToContactsAlert : public platform::AlertViewDelegate,
                                   public std::enable_shared_from_this<AdwickClickToContactsAlert> {
public:
    // initWithContact:acquisitionURL: nullptr (after a log line) when there
    // is no contact dictionary or it names no organization. A contact that
    // is not a dictionary counts as none.
    static std::shared_ptr<AdwickClickToContactsAlert> create(const std::optional<platform::Value>& contact,
                                                              std::optional<std::string> acquisitionURL);

    void show();

    void alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) override;
    // An alert taken away without a tap ends the action like Cancel.
    void alertViewDidDismissWithButtonIndex(platform::AlertView&, int buttonIndex) override;
    void downloadDidSucceed(AdwickURLDownload&);
    void downloadDidFail(AdwickURLDownload&);

    const std::shared_ptr<AdwickContact>& contact() const { return contact_; }
    const std::optional<std::string>& acquisitionEventURL() const { return acquisitionEventURL_; }
    const std::shared_ptr<platform::AlertView>& alertView() const { return alert_; }

private:
    AdwickClickToContactsAlert() = default;
    void finish(AdwickURLDownload&);

    std::shared_ptr<AdwickContact> contact_;
    std::optional<std::string> acquisitionEventURL_;
    std::shared_ptr<platform::AlertView> alert_;
    std::shared_ptr<AdwickURLDownload> download_;
    std::shared_ptr<AdwickClickToContactsAlert> selfWhileWorking_;
    bool answered_ = false;
};
