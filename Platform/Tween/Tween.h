#pragma once
// The tweening library. Its settings object is made once, by the first Init; the defaults that new
// tweens take live there.
#include <memory>

namespace Platform {

class TweenSettings {
public:
    bool defaultAutoKill = true;          // a finished tween is killed
    bool defaultUpdateOnUnscaled = false;  // tweens run on scaled time
};

class Tween {
public:
    // The settings object, made by the first call; later calls return the same one.
    static TweenSettings& Init();
    // The settings once Init has run, else null.
    static TweenSettings* Settings();
};

}  // namespace Platform
