#include "OrvaneBridge/KivRawImage.h"

#include <algorithm>

ORVANE_REGISTER(KivRawImage);

void KivRawImage::Alpha(float value) { color.a = std::clamp(value, 0.f, 1.f); }
