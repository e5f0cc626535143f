#pragma once

#include <QUrl>

namespace ondrel::platform {

// The user's desktop as far as we hand things to it. Main thread only.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens the URL with the user's default application for it (a web page in the
    // default browser). False when nothing could open it.
    virtual bool openURL(const QUrl& url) = 0;
};

}  // namespace ondrel::platform
