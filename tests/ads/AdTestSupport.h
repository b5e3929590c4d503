/*
 * Shared helpers for the ad client's tests: a scripted host that records which questions the ad
 * asks, and a recorder that takes the controller's place for a lone ad. It also provides a capture
 * of the system log, waits that run the main run loop, and accessors into a banner's controller
 * and the ad view it displays.
 */
#pragma once

#include "AdsTestEnvironment.h"
#include "ManualClockScope.h"
#include "SandboxScope.h"

#include "ads/core/AdwickAd.h"
#include "ads/core/AdwickAdDelegate.h"
#include "ads/core/AdwickController.h"
#include "ads/core/AdwickDelegate.h"
#include "ads/core/AdwickView.h"
#include "ads/core/AdwickViewInternal.h"
#include "ads/views/AdwickSingleAdView.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace adstest {

// A host whose answers each test sets; it records every question asked, in
// order, and what it was told.
struct TestHost : AdwickDelegate {
    std::vector<std::string> asked;
    std::string publisher = "pub-1";
    bool answersOnlyPublisherId = true;

    Answer<bool> useTestAdAnswer;
    NullableAnswer<std::string> testAdActionAnswer;
    Answer<bool> mayAskForLocationAnswer;
    NullableAnswer<platform::Location> locationAnswer;
    NullableAnswer<std::string> postalCodeAnswer, areaCodeAnswer, genderAnswer, keywordsAnswer, searchStringAnswer;
    NullableAnswer<platform::Date> dateOfBirthAnswer;
    NullableAnswer<platform::Color> backgroundAnswer, textColorAnswer;
    Answer<bool> graySpinnerAnswer;
    NullableAnswer<std::string> endpointAnswer;

    // Counts of the host callbacks, so a test can check that a lone ad tells the host nothing.
    int received = 0;
    int failed = 0;
    std::function<void(AdwickView&)> onReceive;

    std::string publisherId() override
    {
        asked.push_back("publisherId");
        return publisher;
    }
    // Records the question only when the answer tests true, so a question left unanswered leaves
    // no trace in asked; the answer itself is returned unchanged.
    template<typename T>
    T note(const char* question, const T& answer)
    {
        if (answer)
            asked.push_back(question);
        return answer;
    }
    Answer<bool> useTestAd() override { return note("useTestAd", useTestAdAnswer); }
    NullableAnswer<std::string> testAdAction() override { return note("testAdAction", testAdActionAnswer); }
    Answer<bool> mayAskForLocation() override { return note("mayAskForLocation", mayAskForLocationAnswer); }
    NullableAnswer<platform::Location> location() override { return note("location", locationAnswer); }
    NullableAnswer<std::string> postalCode() override { return note("postalCode", postalCodeAnswer); }
    NullableAnswer<std::string> areaCode() override { return note("areaCode", areaCodeAnswer); }
    NullableAnswer<std::string> gender() override { return note("gender", genderAnswer); }
    NullableAnswer<platform::Date> dateOfBirth() override { return note("dateOfBirth", dateOfBirthAnswer); }
    NullableAnswer<std::string> keywords() override { return note("keywords", keywordsAnswer); }
    NullableAnswer<std::string> searchString() override { return note("searchString", searchStringAnswer); }
    NullableAnswer<std::string> adserverEndpoint() override { return note("adserverEndpoint", endpointAnswer); }
    // The colour and spinner questions bypass note, so asked lists only the questions asked while
    // building a request.
    NullableAnswer<platform::Color> adBackgroundColor() override { return backgroundAnswer; }
    NullableAnswer<platform::Color> primaryTextColor() override { return textColorAnswer; }
    Answer<bool> useGraySpinner() override { return graySpinnerAnswer; }

    void didReceiveAd(AdwickView& view) override
    {
        ++received;
        if (onReceive)
            onReceive(view);
    }
    void didFailToReceiveAd(AdwickView&) override { ++failed; }
};

// Stands in for the controller when a test drives one ad by itself.
struct AdRecorder : AdwickAdDelegate {
    std::vector<std::string> calls;
    std::optional<platform::Value> clickResponse;

    platform::Size adSize() override { return {320, 48}; }
    void adDidLoad(AdwickAd&) override { calls.push_back("adDidLoad"); }
    void adDidFailToLoad(AdwickAd&) override { calls.push_back("adDidFailToLoad"); }
    // Keeps only the latest response; a click that succeeds without one resets it to empty.
    void clickDidSucceed(AdwickAd&, const std::optional<platform::Value>& response) override
    {
        calls.push_back("clickDidSucceed");
        clickResponse = response;
    }
    void clickDidFail(AdwickAd&) override { calls.push_back("clickDidFail"); }
};

// Every line the system log gets while the scope lives.
class LogCapture {
public:
    LogCapture()
    {
        // Replaces the log's single observer, and the destructor clears it: two captures cannot
        // overlap, and a nested one silences the outer one when it ends.
        platform::Log::setObserver([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { platform::Log::setObserver(nullptr); }
    // Matches a substring anywhere in any captured line.
    bool contains(std::string_view text) const
    {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::string> lines;
};

// Real seconds to wait for the sandbox; generous, since the machine is shared.
constexpr double networkWait = 20.0;

// Runs the main run loop until the condition holds or networkWait real seconds pass, and returns
// what runUntil reports; settle below gives a condition that never holds, so it always runs its
// full 0.3 s.
inline bool waitFor(const std::function<bool()>& condition) { return platform::RunLoop::main().runUntil(condition, networkWait); }

// Lets anything still on its way arrive (real time), so a test sees a second
// call that should not come.
inline void settle() { platform::RunLoop::main().runUntil([] { return false; }, 0.3); }

// The controller behind a banner.
inline std::shared_ptr<AdwickController> controllerOf(const std::shared_ptr<AdwickView>& banner)
{
    // Unchecked downcast: the banner must really be an AdwickViewInternal.
    return std::static_pointer_cast<AdwickViewInternal>(banner)->controller();
}

// The ad view a banner shows, or null.
inline std::shared_ptr<AdwickSingleAdView> displayedAdView(const AdwickView& banner)
{
    // Returns the first subview carrying the displayed-ad tag; if that view is of another class,
    // the result is null too.
    for (const auto& subview : banner.subviews()) {
        if (subview->tag() == AdwickController::displayedAdTag)
            return std::dynamic_pointer_cast<AdwickSingleAdView>(subview);
    }
    return nullptr;
}

}  // namespace adstest
