#include "OrvaneBridge/KivImage.h"

#include <algorithm>

ORVANE_REGISTER(KivImage);

void KivImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }
