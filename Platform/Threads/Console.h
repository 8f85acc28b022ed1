#pragma once
// Standard output behind a seam: the player writes through it, tests capture it.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace Platform {

class Console {
public:
    using Writer = std::function<void(std::string_view)>;

    // Thread-safe; each call reaches the writer whole.
    static void Write(std::string_view text);
    static void WriteLine(std::string_view text);
    // Replaces the writer (nullptr restores stdout); returns the previous one.
    static Writer SetWriter(Writer writer);
    // True when the text goes to standard output (no writer installed) and that is a terminal.
    static bool IsTerminal();
};

// Collects everything written to the console while it lives.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string Text() const;

private:
    mutable std::mutex lock_;
    std::string text_;
    Console::Writer previous_;
};

}  // namespace Platform
