#include "Platform/Graphics/RenderSettings.h"

namespace Platform {

namespace {
bool g_fog = false;
}  // namespace

bool RenderSettings::fog() { return g_fog; }
void RenderSettings::fog(bool on) { g_fog = on; }
void RenderSettings::Reset() { g_fog = false; }

}  // namespace Platform
