#pragma once

#include "platform/gui/Workspace.h"

namespace ondrel::platform {

// The desktop's own handlers, through the XDG portal or xdg-open.
class DesktopWorkspace final : public Workspace {
public:
    bool openURL(const QUrl& url) override;
};

}  // namespace ondrel::platform
