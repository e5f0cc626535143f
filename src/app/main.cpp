// The ondrel executable: one tray application per user.
#include "app/AppDelegate.h"
#include "app/SingleInstanceLock.h"
#include "assistant/AssistantViewClasses.h"
#include "platform/Log.h"
#include "platform/audio/QtAudioEngine.h"
#include "platform/gui/Application.h"

int main(int argc, char** argv) {
    using namespace ondrel;
    // Before the display is opened, so a second start costs next to nothing.
    std::string lockError;
    switch (SingleInstanceLock::acquire(&lockError)) {
        case SingleInstanceLock::Result::acquired:
            break;
        // Not an error: the second start ends with status 0 before an Application is made.
        case SingleInstanceLock::Result::heldElsewhere:
            platform::log("Ondrel is already running for this user; this one exits");
            return 0;
        case SingleInstanceLock::Result::failed:
            platform::log("Cannot tell whether Ondrel already runs (" + lockError +
                          "); starting anyway");
            break;
    }

    platform::Application application(argc, argv);
    registerAssistantViewClasses(application.interfaceLoader());
    platform::QtAudioEngine audioEngine;
    AppDelegate delegate(audioEngine);
    application.setDelegate(&delegate);
    application.run();
    // Locals are destroyed in reverse order, the delegate before the application, so the
    // application must let go of it here or its destructor would run with a pointer to a dead
    // object.
    application.setDelegate(nullptr);
    return 0;
}
