#pragma once
// Small system services: the quit request and the auto-rotation setting bridge (free disk space is in
// DataFolder.h).

namespace Orvanta::Platform {

// Quitting is a request: the application loop reads it at the end of a frame and shuts down in order
// (saving what must be saved). Nothing exits from inside a handler.
class QuitRequest {
public:
    void Request() { requested_ = true; }
    bool Requested() const { return requested_; }

private:
    bool requested_ = false;
};

// Whether the system lets the screen rotate by itself. Desktops have no such setting: false.
inline bool IsAutoRotationEnabled() {
    return false;
}

}  // namespace Orvanta::Platform
