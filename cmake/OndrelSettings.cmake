# Compiled-in settings. Each is a cache variable, so a packager can set it with -D;
# all of them land in one generated header, OndrelSettings.h.
set(ONDREL_ASSISTANT_API_ENDPOINT "embeddedassistant.googleapis.com"
    CACHE STRING "Host name of the assistant service's gRPC endpoint (no port)")
set(ONDREL_OAUTH_SCOPE "https://www.googleapis.com/auth/assistant-sdk-prototype"
    CACHE STRING "OAuth 2 scope asked for at sign-in")
set(ONDREL_LOOPBACK_REDIRECT_PREFIX "http://localhost"
    CACHE STRING "Prefix of the OAuth redirect that the sign-in views catch")
set(ONDREL_LOGIN_ITEM_IDENTIFIER "ondrel"
    CACHE STRING "Name of the XDG autostart entry that starts Ondrel at login")
set(ONDREL_HELP_FORUM_URL "https://github.com/ondrel-desktop/ondrel/discussions"
    CACHE STRING "Help forum opened from the preferences")
set(ONDREL_FAN_PAGE_URL "https://github.com/ondrel-desktop"
    CACHE STRING "Fan page opened from the preferences")
set(ONDREL_SOCIAL_PAGE_URL "https://fosstodon.org/@ondrel"
    CACHE STRING "Social-network page opened from the preferences")
set(ONDREL_WEBSITE_URL "https://ondrel-desktop.github.io"
    CACHE STRING "Web site opened from the preferences")

set(ONDREL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/OndrelSettings.h.in ${ONDREL_GENERATED_DIR}/OndrelSettings.h @ONLY)

add_library(ondrel_settings INTERFACE)
target_include_directories(ondrel_settings INTERFACE ${ONDREL_GENERATED_DIR})
