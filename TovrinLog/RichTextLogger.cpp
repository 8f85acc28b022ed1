/*
 * Turns each text into one rich-text entry of the platform log. The four sink methods differ just
 * in platform level and colour; Debug and Info share the platform's info level, so colour and
 * prefix tell them apart.
 */
#include "TovrinLog/RichTextLogger.h"

#include <cstdio>

#include "Platform/Threads/Log.h"
#include "Platform/Time/WallClock.h"
#include "TovrinLog/UpdateDriver.h"

namespace Tovrin::Log {

namespace {
// "{0:HH:mm:ss fff}"
std::string LocalTimeText() {
    const Platform::LocalTime t = Platform::WallClock::LocalNow();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %03d", t.hour, t.minute, t.second, t.millisecond);
    return buf;
}
}  // namespace

void RichTextLogger::Debug(const std::string& message) { Platform::Log::Info(GetColorLog(message, 0)); }
void RichTextLogger::Info(const std::string& message) { Platform::Log::Info(GetColorLog(message, 1)); }
void RichTextLogger::Warning(const std::string& message) { Platform::Log::Warning(GetColorLog(message, 2)); }
void RichTextLogger::Error(const std::string& message) { Platform::Log::Error(GetColorLog(message, 3)); }

std::string RichTextLogger::GetColorLog(const std::string& message, int level) {
    const std::string time = LocalTimeText();
    // The mask keeps the index within the four colours: 5 would read entry 1.
    const std::string& color = LOG_COLOR_LEVEL[level & 3];
    const std::string frame = std::to_string(UpdateDriver::FrameCountForLog());
    const auto lineBreak = message.find('\n');
    if (lineBreak == std::string::npos)
        return "[" + time + "] [" + frame + "] <color=#" + color + ">" + message + LOG_COLOR_KEY_TAIL;
    // The remainder starts at the break itself, so the closing tag ends the first line and stack
    // lines follow uncoloured.
    return "[" + time + "] [" + frame + "] <color=#" + color + ">" + message.substr(0, lineBreak) + LOG_COLOR_KEY_TAIL +
           message.substr(lineBreak);
}

}  // namespace Tovrin::Log
