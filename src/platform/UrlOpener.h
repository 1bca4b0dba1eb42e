#pragma once
// Opening an address with the system's handler (the browser, a mail program, the store).

#include <string>
#include <string_view>
#include <vector>

namespace Orvanta::Platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands `url` to the system. Returns false when it was refused (see IsOpenableUrl) or could not be
    // handed over; a failure is logged.
    virtual bool Open(std::string_view url) = 0;
};

// Addresses come from the server (button actions, pop-ups), so only these schemes are handed on: "http",
// "https", "mailto" and "market" (the store page). A "file:" or other local address is refused.
bool IsOpenableUrl(std::string_view url);

// Desktop: starts xdg-open with the address as its only argument (no shell), without waiting for it.
class DesktopUrlOpener final : public UrlOpener {
public:
    DesktopUrlOpener() = default;
    ~DesktopUrlOpener() override;
    DesktopUrlOpener(const DesktopUrlOpener&) = delete;
    DesktopUrlOpener& operator=(const DesktopUrlOpener&) = delete;

    bool Open(std::string_view url) override;

    // The program started; tests point it at a harmless one ("true").
    void SetProgram(std::string program) { program_ = std::move(program); }

private:
    void ReapFinished();

    std::string program_ = "xdg-open";
    std::vector<int> children_;  // started handlers not yet reaped
};

// Headless and test mode: records the addresses instead of opening them.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool Open(std::string_view url) override;
    const std::vector<std::string>& Opened() const { return opened_; }
    void Clear() { opened_.clear(); }

private:
    std::vector<std::string> opened_;
};

}  // namespace Orvanta::Platform
