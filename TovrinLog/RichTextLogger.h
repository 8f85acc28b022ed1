#pragma once
// The default sink: each line goes to the platform log as rich text with the local time, the
// frame number and a colour per level; only the first line of a text is coloured.
#include <string>

#include "TovrinLog/Log.h"

namespace Tovrin::Log {

class RichTextLogger : public ILogger {
public:
    static inline const std::string LOG_COLOR_KEY = "[{0}] [{3}] <color=#{1}>{2}</color>";
    static inline const std::string LOG_COLOR_KEY_HEAD = "[{0}] [{2}] <color=#{1}>";
    static inline const std::string LOG_COLOR_KEY_TAIL = "</color>";
    static inline const std::string LOG_COLOR_LEVEL[4] = {"949494", "5FA1E3", "D8C10B", "E53D3D"};

    void Debug(const std::string& message) override;
    void Info(const std::string& message) override;
    void Warning(const std::string& message) override;
    void Error(const std::string& message) override;

    // level: 0 debug, 1 info, 2 warning, 3 error.
    static std::string GetColorLog(const std::string& message, int level);
};

}  // namespace Tovrin::Log
