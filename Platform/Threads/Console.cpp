/*
 * Sends text to an installed writer, or to stdout when there is none, with one mutex guarding both
 * the choice and the output. ConsoleCapture installs a writer that collects the text and puts the
 * previous one back when destroyed.
 */
#include "Platform/Threads/Console.h"

#include <unistd.h>

#include <cstdio>

namespace Platform {

namespace {
std::mutex& WriterLock() {
    static std::mutex m;
    return m;
}
Console::Writer& WriterSlot() {
    static Console::Writer w;
    return w;
}
}  // namespace

void Console::Write(std::string_view text) {
    std::lock_guard<std::mutex> lock(WriterLock());
    if (auto& w = WriterSlot()) {
        // The writer runs with the lock held, so it must not call Console itself.
        w(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void Console::WriteLine(std::string_view text) {
    // Joined first so that no other thread's text gets between the line and its break.
    std::string line(text);
    line += '\n';
    Write(line);
}

bool Console::IsTerminal() {
    std::lock_guard<std::mutex> lock(WriterLock());
    return !WriterSlot() && isatty(fileno(stdout)) == 1;
}

Console::Writer Console::SetWriter(Writer writer) {
    std::lock_guard<std::mutex> lock(WriterLock());
    Writer previous = std::move(WriterSlot());
    WriterSlot() = std::move(writer);
    return previous;
}

ConsoleCapture::ConsoleCapture() {
    previous_ = Console::SetWriter([this](std::string_view t) {
        std::lock_guard<std::mutex> lock(lock_);
        text_.append(t);
    });
}

// Nested captures must end in reverse order for the right writer to return.
ConsoleCapture::~ConsoleCapture() { Console::SetWriter(std::move(previous_)); }

std::string ConsoleCapture::Text() const {
    std::lock_guard<std::mutex> lock(lock_);
    return text_;
}

}  // namespace Platform
