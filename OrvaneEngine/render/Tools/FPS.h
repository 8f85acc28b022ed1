#pragma once
// The on-screen frame-rate overlay: the average over about a second (at least 10 frames), the
// frame time and the screen size.
#include <deque>
#include <string>
#include <vector>

#include "Platform/Math/Color.h"
#include "Platform/Math/Rect.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/UI/Gui.h"

namespace OrvaneEngine {

struct FPSLabel {
    Platform::Rect rect;
    std::string text;
};

class FPS : public Platform::Behaviour {
public:
    FPS();
    Platform::GUIStyle Style;

    void Update() override;
    void OnGUI() override;
    // The three labels of one immediate-mode pass, with their places.
    std::vector<FPSLabel> Labels() const;
    float fps() const { return _fps; }

private:
    std::deque<float> _timeQueue;
    float _fps = 0;
};
ORVANE_REFLECT(FPS) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
