/*
 * Gives the interface loader one factory per custom view class, keyed by the name as text, so that
 * loading can build widgets whose C++ types the loader does not know.
 */
#include "assistant/AssistantViewClasses.h"

#include "assistant/AssisView.h"
#include "assistant/CustomPlot.h"
#include "assistant/SpeechWaveformView.h"
#include "assistant/WaveformView.h"
#include "platform/gui/InterfaceLoader.h"

namespace ondrel {

void registerAssistantViewClasses(platform::InterfaceLoader& loader) {
    // A widget made with a parent is deleted by it, as Qt does for children; with a null parent
    // the caller owns it.
    loader.registerViewClass("AssisView", [](QWidget* parent) { return new AssisView(parent); });
    loader.registerViewClass("CustomPlot", [](QWidget* parent) { return new CustomPlot(parent); });
    loader.registerViewClass("SpeechWaveformView",
                             [](QWidget* parent) { return new SpeechWaveformView(parent); });
    loader.registerViewClass("WaveformView",
                             [](QWidget* parent) { return new WaveformView(parent); });
}

}  // namespace ondrel
