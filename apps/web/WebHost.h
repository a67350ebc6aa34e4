#pragma once

#include "Platform/HostChannel.h"

/// The browser in place of the phone's host application. Every call is logged with the tag
/// "NativeInterface"; share texts go to the page's share sheet (or the clipboard, with a notice),
/// the captured result image with them; web pages open in a new tab; the leaderboard shows the
/// three best distances kept here. Advertising, analytics and review requests do nothing else,
/// and every query answers false.
class WebHost : public HostChannel {
public:
    void callVoid(const HostCall& call) override;
    bool callBool(const HostCall& call) override;
};
