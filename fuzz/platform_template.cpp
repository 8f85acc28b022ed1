// Templates are packed files: any bytes must either build a template or be refused with an
// error, and what builds must copy into the scene and go again cleanly. The same bytes go
// through the PNG header reader, which must stay inside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/IO/Resources.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        MainThreadQueue::SetMainThread();
        Log::SetSink([](const LogMessage&) {});
        return true;
    }();
    (void)ready;
    if (auto png = Resources::ReadPngSize(data, size); png && (png->width < 1 || png->height < 1)) __builtin_trap();
    Json j = Json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return 0;
    std::string error;
    auto made = SceneFile::BuildTemplate(j, &error);
    if (!made) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (made->activeInHierarchy()) __builtin_trap();  // templates stay outside every scene
    DestroyNow(Instantiate(*made));
    Player::Reset();  // no frames run here: drop the start queue the copy joined
    return 0;
}
