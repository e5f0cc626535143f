#pragma once

#include <QUrl>

namespace ondrel::platform {

// Why a navigation happens, numbered as callers that store the type expect.
enum class WebNavigationType {
    linkClicked = 0,
    formSubmitted = 1,
    backForward = 2,
    reload = 3,
    formResubmitted = 4,
    other = 5,
};

// What the policy delegate learns about a navigation besides its request.
struct WebNavigationAction {
    WebNavigationType navigationType = WebNavigationType::other;
    // The URL the navigation set out for (a clicked link's target).
    QUrl originalURL;
};

}  // namespace ondrel::platform
