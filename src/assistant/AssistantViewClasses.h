#pragma once

namespace ondrel::platform {
class InterfaceLoader;
}

namespace ondrel {

// Registers the assistant's own view classes (AssisView, CustomPlot,
// SpeechWaveformView, WaveformView) by class name, so interface files that place
// them get them rather than the Qt class they extend. Main thread.
void registerAssistantViewClasses(platform::InterfaceLoader& loader);

}  // namespace ondrel
