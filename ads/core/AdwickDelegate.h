#pragma once

#include "platform/core/Date.h"
#include "platform/gfx/Color.h"
#include "platform/location/Location.h"

#include <optional>
#include <string>

class AdwickView;

// The host application's side of a banner. Only publisherId() must be
// answered. Every optional question returns std::nullopt when the host does
// not answer it (the default implementation); a question whose answer may be
// nil returns an optional of an optional, so "answers nil" stays distinct.
// The defaults of unanswered questions live with the code that asks; the
// documented ones are collected below.
class AdwickDelegate {
public:
    template<typename T>
    using Answer = std::optional<T>;
    template<typename T>
    using NullableAnswer = std::optional<std::optional<T>>;

    virtual ~AdwickDelegate() = default;

    virtual std::string publisherId() = 0;

    virtual NullableAnswer<platform::Color> adBackgroundColor() { return std::nullopt; }
    virtual NullableAnswer<platform::Color> primaryTextColor() { return std::nullopt; }
    virtual NullableAnswer<platform::Color> secondaryTextColor() { return std::nullopt; }
    virtual Answer<bool> useGraySpinner() { return std::nullopt; }
    virtual Answer<bool> mayAskForLocation() { return std::nullopt; }
    virtual NullableAnswer<platform::Location> location() { return std::nullopt; }
    virtual Answer<bool> useTestAd() { return std::nullopt; }
    virtual NullableAnswer<std::string> testAdAction() { return std::nullopt; }
    virtual NullableAnswer<std::string> postalCode() { return std::nullopt; }
    virtual NullableAnswer<std::string> areaCode() { return std::nullopt; }
    virtual NullableAnswer<std::string> gender() { return std::nullopt; }
    virtual NullableAnswer<platform::Date> dateOfBirth() { return std::nullopt; }
    virtual NullableAnswer<std::string> keywords() { return std::nullopt; }
    virtual NullableAnswer<std::string> searchString() { return std::nullopt; }
    virtual Answer<int> embeddedWebViewBarStyle() { return std::nullopt; }
    virtual NullableAnswer<platform::Color> embeddedWebViewTintColor() { return std::nullopt; }
    // Undeclared in the protocol, but asked when answered: the ad server URL.
    virtual NullableAnswer<std::string> adserverEndpoint() { return std::nullopt; }

    // Notifications: a host that does not implement them hears nothing.
    virtual void didReceiveAd(AdwickView&) {}
    virtual void didFailToReceiveAd(AdwickView&) {}
    virtual void willPresentWebView() {}
    virtual void didDismissWebView() {}
    virtual void willPresentModalCanvas() {}
    virtual void didDismissModalCanvas() {}

    // The defaults of the unanswered questions.
    static constexpr platform::Color defaultAdBackgroundColor() { return {0.443f, 0.514f, 0.631f, 1.0f}; }
    static constexpr platform::Color defaultPrimaryTextColor() { return platform::Color::white(); }
    static constexpr platform::Color defaultSecondaryTextColor() { return platform::Color::white(); }
    static constexpr int whiteSpinnerStyle = 1;
    static constexpr int graySpinnerStyle = 2;

    // The answer, with the default both when the question is not answered
    // and when it is answered with nil (the request builder and the ad model
    // ask this way; the flex builder takes answers as they come).
    template<typename T>
    static T answerOr(const NullableAnswer<T>& answer, const T& fallback)
    {
        return answer && *answer ? **answer : fallback;
    }
    template<typename T>
    static T answerOr(const Answer<T>& answer, const T& fallback)
    {
        return answer ? *answer : fallback;
    }
};
