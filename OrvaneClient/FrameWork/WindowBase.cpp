/*
 * Registers the type and fills m_Transform in Awake, which an overriding subclass must call.
 */
#include "OrvaneClient/FrameWork/WindowBase.h"

namespace FrameWork {

ORVANE_REGISTER(WindowBase);

void WindowBase::Awake() { m_Transform = GetComponent<Platform::Transform>(); }

}  // namespace FrameWork
