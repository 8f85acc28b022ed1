/*
 * Averages recent frame times into a frame rate and draws it as text. Update maintains the sample
 * queue and the average, and OnGUI draws what Labels builds from them. Creating the component
 * already changes the target frame rate and background running for the whole application.
 */
#include "OrvaneEngine/render/Tools/FPS.h"

#include <algorithm>

#include "Platform/App/Application.h"
#include "Platform/Text/ToText.h"
#include "Platform/Time/Time.h"

namespace OrvaneEngine {

namespace {
std::string Num(double v) { return Platform::FormatDouble(v); }
std::string Num(float v) { return Platform::FormatFloat(v); }
}  // namespace

FPS::FPS() {
    Style.fontSize = 30;
    Style.normal.textColor = {1, 0, 0, 1};
    // Measure what the device can do, not the paced rate.
    Platform::Application::targetFrameRate(9999);
    Platform::Application::runInBackground(true);
}

void FPS::Update() {
    // The window follows the last average, so it spans about a second: at 60 fps it keeps 60
    // samples, and below 10 fps it still keeps 10.
    const size_t window = static_cast<size_t>(std::max(static_cast<int>(_fps), 10));
    _timeQueue.push_back(static_cast<float>(Platform::Time::unscaledDeltaTime()));
    while (_timeQueue.size() > window) _timeQueue.pop_front();
    // Summed afresh each frame, so rounding errors don't build up; 60 samples totalling 1.5
    // seconds give 40 fps.
    float sum = 0;
    for (float t : _timeQueue) sum += t;
    // A paused clock gives no time at all: keep the last rate rather than an infinite one.
    if (sum > 0) _fps = static_cast<float>(_timeQueue.size()) / sum;
}

void FPS::OnGUI() {
    for (const auto& label : Labels()) Platform::GUI::Label(label.rect, label.text, Style);
}

std::vector<FPSLabel> FPS::Labels() const {
    const float half = static_cast<float>(Platform::Screen::width()) / 2;
    const double dt = Platform::Time::unscaledDeltaTime();
    // The instant rate from this frame alone; a zero frame time shows 0 instead of dividing by it.
    const double current = dt > 0 ? 1.0 / dt : 0.0;
    return {
        {{half - 150, 30, 100, 20}, "FPS: " + Num(_fps) + "(" + Num(current) + ")"},
        {{half - 200, 60, 100, 20}, "FameTime(ms): " + Num(_fps > 0 ? 1000.f / _fps : 0.f) + "(" + Num(dt * 1000) + ")"},
        {{half - 130, 90, 100, 20},
         "Screen: " + std::to_string(Platform::Screen::width()) + "x" + std::to_string(Platform::Screen::height())},
    };
}

}  // namespace OrvaneEngine
