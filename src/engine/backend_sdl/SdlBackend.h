#pragma once
// The SDL2 backend: window and renderer, drawing of the frame's draw list, text rasterised with SDL2_ttf,
// pictures decoded with SDL2_image, sound through SDL2_mixer, and platform input turned into the engine's
// pointer, key and text events. The only place that includes SDL headers.
//
// Headless (`headless`): the offscreen video driver with its surface in memory, the software renderer and
// the dummy audio driver, so it runs without a display, a GPU or a sound card. The window keeps the portrait
// aspect of the reference resolution: the drawing area is the largest 9:16 rectangle inside the window (the
// rest is letterboxed).
//
// Text: each text is rasterised into one picture when its look (content, style, width, scale) changes and
// kept per text object (least recently drawn dropped first past `textCacheBytes`); moving, scrolling,
// fading or revealing it draws that same picture.
//
// Lifetime: one backend per process; it installs itself as the image decoder, the font metrics and the
// audio device, and hooks the world's Input and Render phases. Destroying it removes all of that.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/DrawList.h"

namespace Orvanta::Engine {

struct BackendOptions {
    bool headless = false;
    int width = 540;  // window pixels
    int height = 960;
    std::string title = "Orvanta";
    std::filesystem::path fontsDir;  // DejaVuSans.ttf, DejaVuSans-Bold.ttf, ...-Oblique, ...-BoldOblique
    bool audio = true;
    size_t textCacheBytes = size_t{256} << 20;
};

class SdlBackend {
public:
    // nullptr with `error` filled when SDL, the window, the renderer or the fonts cannot be set up.
    static std::unique_ptr<SdlBackend> Create(const BackendOptions& options, std::string* error);
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    // Registers PumpEvents in the Input phase and Render in the Render phase of the world.
    void InstallHooks();
    // Reads the platform's events (window, pointer, keys, text). Returns false once quitting was asked.
    bool PumpEvents();
    // Lays out the UI and presents the frame, unless the screen shows it already: nothing is built while
    // the world's FrameStamp is the one on screen, nothing drawn when the frame built has the same
    // commands, pictures, clear colour and drawing area as the one on screen.
    void Render();
    bool QuitRequested() const;
    void RequestQuit();
    // Brings the window back in front (restored when minimised); nothing when headless.
    void RaiseWindow();

    // Writes the last presented frame as PNG.
    bool SaveScreenshot(const std::filesystem::path& file, std::string* error);
    // The drawing area's pixels as they are on screen now, without drawing anything (row by row, top first).
    bool ReadScreen(std::vector<Pixel>& pixels);
    const RenderStats& Stats() const;
    void ResetStats();
    // Draws `list` into the current frame (Render uses it; benchmarks may call it directly).
    void Draw(const DrawList& list);
    bool IsHeadless() const;
    // The SDL renderer in use ("software" when headless).
    const std::string& RendererName() const;
    // The 9:16 drawing area inside the window, in window pixels.
    PixelRect DrawingArea() const;

    // What runs in the time left of a frame instead of a plain sleep: it returns at `due`, when the next
    // frame is due (the game's downloads go on meanwhile).
    using FrameWait = std::function<void(std::chrono::steady_clock::time_point due)>;
    // Waits what is left of a frame at `fps` since the previous call (windowed runs without vsync): in
    // `wait` when one is given, else asleep.
    void WaitForNextFrame(int fps, const FrameWait& wait = nullptr);

    // PNG/JPEG bytes to pixels (also installed as the engine's image decoder).
    static bool Decode(const uint8_t* bytes, size_t size, int& width, int& height, std::vector<Pixel>& pixels,
                       std::string& error);

private:
    SdlBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Orvanta::Engine
