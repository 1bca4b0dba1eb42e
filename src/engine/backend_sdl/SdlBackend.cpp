/*
 * Connects the engine to SDL: window, pointer and key events become engine calls, and the scene's
 * draw commands become pixels. InstallHooks ties Pump to the input phase and Render to the render
 * phase. Render settles the layout, then skips the frame if the world's stamp or the built command
 * list matches what the screen shows; otherwise Present draws all of it or just a damaged
 * rectangle. Textures, text pictures and corner masks are cached in Impl and belong to its
 * renderer. Create starts the libraries in order of dependency, and a failed Create relies on the
 * same destructors as a normal shutdown.
 */
#include "engine/backend_sdl/SdlBackend.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/World.h"
#include "engine/audio/Audio.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/TextLayout.h"
#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

// Glyphs are measured once at this size and scaled linearly: an advance of 55 here gives 11 at
// size 20.
constexpr float METRICS_SIZE = 100;

// ---------------------------------------------------------------- fonts

class FontSet {
public:
    // Opens the four faces at the metrics size, in the index order that Style computes. A missing
    // upright face fails the call; faces opened before the failure stay in metrics_ and are closed
    // by the destructor.
    bool Open(const std::filesystem::path& dir, std::string& error) {
        static const char* FILES[4] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                       "DejaVuSans-BoldOblique.ttf"};
        for (int i = 0; i < 4; ++i) {
            paths_[i] = (dir / FILES[i]).string();
            TTF_Font* probe = TTF_OpenFont(paths_[i].c_str(), static_cast<int>(METRICS_SIZE));
            // Index minus two is the upright face of the same weight: 2 falls back to 0 and 3 to
            // the bold face at 1.
            if (!probe && i >= 2) {
                // Without the oblique faces the upright ones are slanted by SDL_ttf.
                Log::Warning("Font {} is missing; italics are synthesised", paths_[i]);
                paths_[i] = paths_[i - 2];
                synthetic_[i] = true;
                probe = TTF_OpenFont(paths_[i].c_str(), static_cast<int>(METRICS_SIZE));
            }
            if (!probe) {
                error = "cannot open font " + paths_[i] + ": " + TTF_GetError();
                return false;
            }
            // Layout adds up single glyph advances, so kerning must be off here and in Sized, or
            // drawn text would drift from its measured positions.
            TTF_SetFontKerning(probe, 0);
            if (synthetic_[i]) {
                TTF_SetFontStyle(probe, TTF_STYLE_ITALIC);
            }
            metrics_[i] = probe;
        }
        return true;
    }
    // Has to run before TTF_Quit, which ~Impl ensures. Entries of metrics_ are null when Open
    // stopped early.
    ~FontSet() {
        for (auto& [key, font] : sized_) {
            TTF_CloseFont(font);
        }
        for (TTF_Font* f : metrics_) {
            if (f) {
                TTF_CloseFont(f);
            }
        }
    }
    // Bit 0 is bold and bit 1 italic, so bold italic is 3. The result indexes paths_, metrics_ and
    // synthetic_.
    static int Style(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }
    TTF_Font* Metrics(int style) const { return metrics_[static_cast<size_t>(style)]; }
    // Opens a face at a pixel size on first demand and keeps it open for the life of the set. A
    // failed open returns nullptr and is not cached, so the next call tries again.
    TTF_Font* Sized(int style, int pixels) {
        pixels = std::clamp(pixels, 4, 400);
        // The style takes the two low bits, which keeps keys distinct: 20 pixels in bold gives 81.
        int key = pixels * 4 + style;
        if (auto it = sized_.find(key); it != sized_.end()) {
            return it->second;
        }
        TTF_Font* f = TTF_OpenFont(paths_[static_cast<size_t>(style)].c_str(), pixels);
        if (f) {
            TTF_SetFontKerning(f, 0);
            if (synthetic_[static_cast<size_t>(style)]) {
                TTF_SetFontStyle(f, TTF_STYLE_ITALIC);
            }
            sized_[key] = f;
        }
        return f;
    }

private:
    std::array<std::string, 4> paths_;
    std::array<TTF_Font*, 4> metrics_{};
    std::array<bool, 4> synthetic_{};
    std::map<int, TTF_Font*> sized_;
};

// Answers layout's questions about glyph sizes from the faces of a FontSet, which it does not own
// and which must outlive it. The advance cache changes inside const calls without a lock, which
// fits the engine's main-thread rule.
class TtfMetrics final : public FontMetrics {
public:
    explicit TtfMetrics(const FontSet* fonts) : fonts_(fonts) {}
    float Advance(char32_t cp, const TextStyle& style) const override {
        int s = FontSet::Style(style.bold, style.italic);
        // The code point is shifted to make room for the style's two bits: 65 in bold gives 261.
        uint64_t key = (static_cast<uint64_t>(cp) << 2) | static_cast<uint64_t>(s);
        auto it = advances_.find(key);
        if (it == advances_.end()) {
            int advance = 0;
            if (TTF_GlyphMetrics32(fonts_->Metrics(s), static_cast<Uint32>(cp), nullptr, nullptr, nullptr,
                                   nullptr, &advance) != 0) {
                // A glyph that cannot be measured counts as half the font size wide, and that
                // answer is cached too.
                advance = static_cast<int>(METRICS_SIZE / 2);
            }
            it = advances_.emplace(key, static_cast<float>(advance)).first;
        }
        return it->second * style.size / METRICS_SIZE;
    }
    // Taken from the regular face whatever the style, so bold or italic words do not change the
    // line spacing. Ascent does the same.
    float LineHeight(const TextStyle& style) const override {
        return static_cast<float>(TTF_FontLineSkip(fonts_->Metrics(0))) * style.size / METRICS_SIZE;
    }
    float Ascent(const TextStyle& style) const override {
        return static_cast<float>(TTF_FontAscent(fonts_->Metrics(0))) * style.size / METRICS_SIZE;
    }

private:
    const FontSet* fonts_;
    mutable std::unordered_map<uint64_t, float> advances_;
};

// ---------------------------------------------------------------- audio

class SdlClip final : public AudioClip {
public:
    // The length assumes the format that Create opens the mixer with: 44100 samples a second, two
    // channels of two bytes. A chunk of 176400 bytes lasts one second. The chunk must not be null.
    SdlClip(std::string path, uint64_t id, Mix_Chunk* chunk)
        : AudioClip(std::move(path), id, static_cast<double>(chunk->alen) / (44100.0 * 4)), chunk_(chunk) {}
    // The clip owns its chunk. Mix_FreeChunk stops channels that still play it, so a clip has to
    // be kept alive for as long as it should sound.
    ~SdlClip() override { Mix_FreeChunk(chunk_); }
    SdlClip(const SdlClip&) = delete;
    SdlClip& operator=(const SdlClip&) = delete;
    Mix_Chunk* Chunk() const { return chunk_; }

private:
    Mix_Chunk* chunk_;
};

// Splits the mixer's channels in two: 0 to 15 are handed out to sources by OpenChannel, and 16 to
// 31 carry one-shots. The split keeps a burst of one-shots from taking a channel that a source
// holds.
class MixerDevice final : public AudioDevice {
public:
    static constexpr int RESERVED = 16;
    static constexpr int TOTAL = 32;

    MixerDevice() {
        Mix_AllocateChannels(TOTAL);
        // Reserved channels are passed over when Mix_PlayChannel picks a channel by itself, as
        // PlayOneShot asks it to.
        Mix_ReserveChannels(RESERVED);
        playing_.resize(RESERVED);
        open_.resize(RESERVED);
    }
    // Stops the one-shot channels as well; this must happen while the mixer is still open.
    ~MixerDevice() override { Mix_HaltChannel(-1); }

    std::shared_ptr<AudioClip> LoadClip(const std::string& path) override {
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) {
            Log::Warning("Cannot load sound \"{}\": {}", path, Mix_GetError());
            return nullptr;
        }
        return std::make_shared<SdlClip>(path, nextId_++, chunk);
    }
    // Returns the lowest free reserved channel, or -1 with a warning when all are taken. The other
    // methods ignore -1 through Valid, so a source without a channel stays silent.
    int OpenChannel() override {
        for (int i = 0; i < RESERVED; ++i) {
            if (!open_[static_cast<size_t>(i)]) {
                open_[static_cast<size_t>(i)] = true;
                return i;
            }
        }
        Log::Warning("All {} sound channels are in use", RESERVED);
        return -1;
    }
    void CloseChannel(int channel) override {
        if (Valid(channel)) {
            // Halted before the slot is marked free, so the next owner does not inherit a running
            // sound.
            Mix_HaltChannel(channel);
            open_[static_cast<size_t>(channel)] = false;
            playing_[static_cast<size_t>(channel)].reset();
        }
    }
    void Play(int channel, const AudioClip& clip, float volume, bool loop) override {
        // A clip made by another device, such as the silent one, has no chunk and is ignored.
        auto* c = dynamic_cast<const SdlClip*>(&clip);
        if (!Valid(channel) || !c) {
            return;
        }
        // Set before the sound starts, so it does not begin at the level left by the channel's
        // last sound. Volume 0.5 becomes 64 of 128.
        Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
        // The last argument counts repeats: -1 loops without end and 0 plays once.
        Mix_PlayChannel(channel, c->Chunk(), loop ? -1 : 0);
    }
    void PlayOneShot(const AudioClip& clip, float volume) override {
        if (auto* c = dynamic_cast<const SdlClip*>(&clip)) {
            // The mixer picks a free unreserved channel, so the volume can be set just after the
            // start. When none is free it returns -1 and the sound is dropped.
            int ch = Mix_PlayChannel(-1, c->Chunk(), 0);
            if (ch >= 0) {
                Mix_Volume(ch, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
            }
        }
    }
    void Pause(int channel) override {
        if (Valid(channel)) {
            Mix_Pause(channel);
        }
    }
    void Resume(int channel) override {
        if (Valid(channel)) {
            Mix_Resume(channel);
        }
    }
    void Stop(int channel) override {
        if (Valid(channel)) {
            Mix_HaltChannel(channel);
        }
    }
    void SetVolume(int channel, float volume) override {
        if (Valid(channel)) {
            Mix_Volume(channel, static_cast<int>(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
        }
    }
    bool IsPlaying(int channel) const override {
        // Mix_Playing also counts a paused channel as playing, hence the second test.
        return Valid(channel) && Mix_Playing(channel) != 0 && Mix_Paused(channel) == 0;
    }
    bool IsPaused(int channel) const override { return Valid(channel) && Mix_Paused(channel) != 0; }

private:
    static bool Valid(int channel) { return channel >= 0 && channel < RESERVED; }
    std::vector<std::shared_ptr<AudioClip>> playing_;
    std::vector<bool> open_;
    uint64_t nextId_ = 1;
};

// ---------------------------------------------------------------- helpers

float SmoothStep(float e0, float e1, float x) {
    // Needs e1 greater than e0, since their difference is the divisor. Halfway between the edges
    // the result is 0.5, and outside them it stays at 0 or 1.
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

SDL_Color ToSdl(Color c) {
    // Clamped before scaling because a value outside 0 to 1 would wrap in eight bits. 0.5 rounds
    // to 128.
    auto b = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

Color Lerp(Color a, Color b, float t) {
    return a + (b - a) * t;
}

}  // namespace

// ---------------------------------------------------------------- implementation

struct SdlBackend::Impl {
    BackendOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool ttf = false;
    bool mixer = false;
    bool quit = false;
    std::unique_ptr<FontSet> fonts;
    // Holds a raw pointer into `fonts`, so it is withdrawn and released before the fonts are.
    std::shared_ptr<TtfMetrics> metrics;
    std::shared_ptr<MixerDevice> audio;
    RenderStats stats;
    // The list being built. After a present it is swapped with `presented` and holds the older
    // frame, so it must be built again before the next Present.
    DrawList frame;
    PixelRect area;
    HookId inputHook = 0;
    HookId renderHook = 0;
    // Counts presented frames; skipped ones do not advance it, so texture ages are measured in
    // presents.
    uint64_t frameNumber = 0;
    std::string rendererName;

    // The frame on screen, to tell whether a new one would show anything else.
    DrawList presented;
    std::vector<uint64_t> presentedTextureVersions;  // per command of `presented` (0: no texture)
    // Where each command of `presented` can put pixels (drawing-area pixels), computed as it is presented
    // (a text's layout may be gone by the next frame); empty unless `keepsPicture`.
    std::vector<PixelRect> presentedBounds;
    // The renderer draws into memory that keeps the picture between frames (the software renderer), so a
    // frame that changes a few commands redraws only the rectangle they cover.
    bool keepsPicture = false;
    SDL_Rect baseClip{0, 0, 0, 0};  // the clip of a frame's drawing, window pixels
    PixelRect presentedArea;
    // Starts true so the first frame is drawn in full whatever the comparison would say.
    bool mustPresent = true;  // the window lost what it showed (resized, exposed, restored)
    uint64_t shownStamp = 0;  // FrameStamp() of the world the screen shows (when `stampShown`)
    bool stampShown = false;

    // A texture copied to the renderer, with the version of the pixels it was made from and the
    // frame that last drew it.
    struct Uploaded {
        uint64_t version = 0;
        SDL_Texture* texture = nullptr;
        uint64_t lastUsed = 0;
    };
    std::unordered_map<uint64_t, Uploaded> textures;      // by texture id
    std::unordered_map<uint64_t, Uploaded> greyTextures;  // by texture id

    // One text drawn into a texture, stored under its text key. It holds for one version and one
    // scale; a change of either replaces it.
    struct TextPicture {
        uint64_t version = 0;
        float scale = 0;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        float originX = 0;  // layout x of the picture's left edge
        size_t bytes = 0;
        // The text's place in textLru. List iterators survive splicing, so this stays valid until
        // the entry is erased; both must be erased together.
        std::list<uint64_t>::iterator lru;
    };
    std::unordered_map<uint64_t, TextPicture> texts;
    std::list<uint64_t> textLru;  // most recent first
    size_t textBytes = 0;
    // Backs the count of repeated rasterisations; ResetStats empties it.
    std::map<std::pair<uint64_t, uint64_t>, int> rasterisedLooks;  // (text, version) -> times

    std::map<std::pair<int, int>, SDL_Texture*> nineSlices;  // (radius, blur) in pixels

    // Open clips in window pixels, innermost last. Each was cut to the one around it, so the last
    // alone is the effective clip.
    std::vector<SDL_Rect> clips;

    // Textures go before the renderer that made them, and the renderer before its window. The
    // flags and null checks let this run on a partly started Impl, as after a failed Create.
    ~Impl() {
        for (auto& [id, t] : textures) {
            SDL_DestroyTexture(t.texture);
        }
        for (auto& [id, t] : greyTextures) {
            SDL_DestroyTexture(t.texture);
        }
        for (auto& [id, t] : texts) {
            SDL_DestroyTexture(t.texture);
        }
        for (auto& [key, t] : nineSlices) {
            SDL_DestroyTexture(t);
        }
        if (audio) {
            // Null puts the silent device back, so sources that outlive the backend can still call
            // a device. Releasing the mixer device then halts its channels before the mixer
            // closes.
            SetAudioDevice(nullptr);
            audio.reset();
        }
        if (mixer) {
            Mix_CloseAudio();
            Mix_Quit();
        }
        if (metrics) {
            // The engine's reference goes first, because the metrics read from fonts that are
            // closed two steps later.
            SetFontMetrics(nullptr);
        }
        metrics.reset();
        fonts.reset();
        if (ttf) {
            TTF_Quit();
        }
        if (renderer) {
            SDL_DestroyRenderer(renderer);
        }
        if (window) {
            SDL_DestroyWindow(window);
        }
        IMG_Quit();
        SDL_Quit();
    }

    // Fits the largest area of the canvas's reference shape into the window and centres it,
    // leaving bars on two sides. The area's size, not the window's, is reported to Screen.
    void UpdateArea() {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        float aspect = Canvas::REFERENCE_WIDTH / Canvas::REFERENCE_HEIGHT;
        float aw = static_cast<float>(w);
        float ah = static_cast<float>(h);
        // A window wider than the reference shape keeps its height, otherwise its width. With an
        // aspect of 0.5, a window of 1000 by 1000 gives an area of 500 by 1000 starting at x 250.
        // The lower bound of 1 avoids dividing by a zero height.
        if (aw / std::max(ah, 1.0f) > aspect) {
            aw = std::round(ah * aspect);
        } else {
            ah = std::round(aw / aspect);
        }
        area = {std::round((static_cast<float>(w) - aw) / 2), std::round((static_cast<float>(h) - ah) / 2),
                aw, ah};
        // Reads the current info first, so its other fields are kept.
        ScreenInfo info = Screen::Info();
        info.width = static_cast<int>(aw);
        info.height = static_cast<int>(ah);
        Screen::Set(info);
    }

    // Window pixels to drawing-area pixels; a point on the bars comes out negative or past the
    // area's size.
    Vec2 ToScreen(float x, float y) const { return {x - area.x, y - area.y}; }

    // --- textures

    SDL_Texture* Upload(const std::shared_ptr<Texture>& texture, bool grey) {
        // Grey copies have a cache of their own because one texture may be drawn both ways in a
        // frame.
        auto& cache = grey ? greyTextures : textures;
        Uploaded& u = cache[texture->Id()];
        u.lastUsed = frameNumber;
        // The version tells whether the pixels changed since the upload. A failed creation leaves
        // the pointer null, so it is tried again next time.
        if (u.texture && u.version == texture->Version()) {
            return u.texture;
        }
        if (u.texture) {
            SDL_DestroyTexture(u.texture);
        }
        std::vector<Pixel> pixels = texture->Pixels();
        if (grey) {
            for (Pixel& p : pixels) {
                // Weighted brightness: pure red of 255 becomes 76. Alpha is left alone.
                auto l = static_cast<uint8_t>(std::lround(0.299 * p.r + 0.587 * p.g + 0.114 * p.b));
                p.r = p.g = p.b = l;
            }
        }
        // At least one pixel each way, because SDL refuses a texture without size; an empty
        // picture gets no pixel data.
        u.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                      std::max(texture->Width(), 1), std::max(texture->Height(), 1));
        if (u.texture && texture->Width() > 0 && texture->Height() > 0) {
            SDL_UpdateTexture(u.texture, nullptr, pixels.data(), texture->Width() * 4);
            SDL_SetTextureBlendMode(u.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(u.texture, SDL_ScaleModeLinear);
        }
        u.version = texture->Version();
        ++stats.textureUploads;
        return u.texture;
    }

    // Frees textures that went more than 600 presents without being drawn. One that is needed
    // later is simply uploaded again, since its cache entry is gone too.
    void DropUnusedTextures() {
        for (auto* cache : {&textures, &greyTextures}) {
            for (auto it = cache->begin(); it != cache->end();) {
                if (frameNumber - it->second.lastUsed > 600) {
                    SDL_DestroyTexture(it->second.texture);
                    it = cache->erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // A (2C+1)² alpha mask of a rounded rectangle corner region: C = radius + blur; the middle row and
    // column are the straight edges, the centre pixel the inside.
    SDL_Texture* NineSlice(int radius, int blur) {
        // The mask is white and depends just on these two numbers, so shapes of any size and
        // colour share it. Masks stay until ~Impl.
        auto key = std::make_pair(radius, blur);
        if (auto it = nineSlices.find(key); it != nineSlices.end()) {
            return it->second;
        }
        int c = radius + blur;
        int size = 2 * c + 1;
        std::vector<Pixel> pixels(static_cast<size_t>(size) * size);
        // Half the width of the soft edge. Without blur it is 0.75 of a pixel, which smooths the
        // curve.
        float soft = blur > 0 ? static_cast<float>(blur) : 0.75f;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Signed distance from the pixel centre to the rounded rectangle whose corner circle has its
                // centre `c` pixels in from the nearest outer corner; the blur band lies outside it.
                float px = static_cast<float>(std::min(x, size - 1 - x)) + 0.5f;
                float py = static_cast<float>(std::min(y, size - 1 - y)) + 0.5f;
                // Zero once the pixel is past the corner region, so along the straight edges the
                // distance depends on one axis.
                float qx = std::max(static_cast<float>(c) - px, 0.0f);
                float qy = std::max(static_cast<float>(c) - py, 0.0f);
                // With radius 8 and no blur, c is 8 and the mask 17 wide. The outer corner pixel
                // has qx and qy 7.5, so d is about 2.6 and it is transparent; the centre pixel has
                // d -8 and is opaque.
                float d = std::sqrt(qx * qx + qy * qy) - static_cast<float>(radius);
                float a = 1 - SmoothStep(-soft, soft, d);
                pixels[static_cast<size_t>(y) * size + x] = {255, 255, 255,
                                                             static_cast<uint8_t>(std::lround(a * 255))};
            }
        }
        SDL_Texture* t =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, size, size);
        SDL_UpdateTexture(t, nullptr, pixels.data(), size * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        nineSlices[key] = t;
        return t;
    }

    // --- drawing

    Color ColourAt(const DrawCommand& c, float x, float y) const {
        if (c.gradient == GradientDirection::None) {
            return c.color;
        }
        // The share of the way across the command's own rectangle, not the piece being drawn, so
        // pieces of one shape join without a colour step. The lower bound of 1 guards against a
        // rectangle without size.
        float t = c.gradient == GradientDirection::Vertical ? (y - c.rect.y) / std::max(c.rect.h, 1.0f)
                                                            : (x - c.rect.x) / std::max(c.rect.w, 1.0f);
        return Lerp(c.color, c.color2, std::clamp(t, 0.0f, 1.0f));
    }

    // A quad from (x0,y0) to (x1,y1) with texture coordinates (u0,v0)-(u1,v1) and colours sampled from c.
    void Quad(const DrawCommand& c, SDL_Texture* texture, float x0, float y0, float x1, float y1, float u0,
              float v0, float u1, float v1) {
        // Clip to the current clip rectangle here: the software renderer does not clip geometry.
        PixelRect view = ClipView();
        float cx0 = std::max(x0, view.x), cy0 = std::max(y0, view.y);
        float cx1 = std::min(x1, view.x + view.w), cy1 = std::min(y1, view.y + view.h);
        // Leaves when nothing remains after clipping. It also rules out an empty quad, whose width
        // and height are divisors below.
        if (cx1 <= cx0 || cy1 <= cy0 || x1 <= x0 || y1 <= y0) {
            return;
        }
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        // Texture coordinates move by the same share as the edges. Cutting the left half off a
        // quad that spans 0 to 1 makes it start at 0.5, so the picture is cropped and not
        // squeezed.
        float nu0 = lerp(u0, u1, (cx0 - x0) / (x1 - x0)), nu1 = lerp(u0, u1, (cx1 - x0) / (x1 - x0));
        float nv0 = lerp(v0, v1, (cy0 - y0) / (y1 - y0)), nv1 = lerp(v0, v1, (cy1 - y0) / (y1 - y0));
        x0 = cx0, x1 = cx1, y0 = cy0, y1 = cy1, u0 = nu0, u1 = nu1, v0 = nv0, v1 = nv1;
        Vec2 o{area.x, area.y};
        auto vertex = [&](float x, float y, float u, float v) {
            SDL_Vertex vx;
            vx.position = {x + o.x, y + o.y};
            // Sampled at the clipped corner, so a gradient keeps its place when part of the quad
            // is cut away.
            vx.color = ToSdl(ColourAt(c, x, y));
            vx.tex_coord = {u, v};
            return vx;
        };
        SDL_Vertex v[4] = {vertex(x0, y0, u0, v0), vertex(x1, y0, u1, v0), vertex(x1, y1, u1, v1),
                           vertex(x0, y1, u0, v1)};
        static const int INDICES[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer, texture, v, 4, INDICES, 6);
    }

    // Nine pieces of the mask: four corners as they are, the edges and the middle stretched from the
    // mask's middle row, column and pixel; each piece tinted with the command's colour at its centre
    // (gradients interpolate per piece; the middle is drawn as an untextured quad to keep the gradient).
    void NineSliceDraw(const DrawCommand& c, float x, float y, float w, float h, int radius, int blur) {
        SDL_Texture* t = NineSlice(radius, blur);
        int cs = radius + blur;
        // A shape too small for two full corners gets smaller ones, with the mask's corner pieces
        // scaled down to fit.
        float corner = std::min({static_cast<float>(cs), std::floor(w / 2), std::floor(h / 2)});
        float xs[4] = {x, x + corner, x + w - corner, x + w};
        float ys[4] = {y, y + corner, y + h - corner, y + h};
        // Splits the mask into corner, one middle pixel and corner. For radius 8 the pieces start
        // at 0, 8 and 9 and are 8, 1 and 8 long, 17 in all; a shape 100 wide is cut at 8 and 92.
        int srcPos[3] = {0, cs, cs + 1};
        int srcLen[3] = {cs, 1, cs};
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                float x0 = xs[col], x1 = xs[col + 1], y0 = ys[row], y1 = ys[row + 1];
                // When the corners meet there is no middle strip left to draw.
                if (x1 <= x0 || y1 <= y0) {
                    continue;
                }
                if (row == 1 && col == 1 && blur == 0) {
                    Quad(c, nullptr, x0, y0, x1, y1, 0, 0, 0, 0);
                    continue;
                }
                SDL_Color tint = ToSdl(ColourAt(c, (x0 + x1) / 2, (y0 + y1) / 2));
                // Set again before each copy, because the mask is shared and still carries the
                // tint of its last use.
                SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
                SDL_SetTextureAlphaMod(t, tint.a);
                SDL_Rect src{srcPos[col], srcPos[row], srcLen[col], srcLen[row]};
                SDL_FRect dst{x0 + area.x, y0 + area.y, x1 - x0, y1 - y0};
                SDL_RenderCopyF(renderer, t, &src, &dst);
            }
        }
    }

    // The clip rectangle in drawing-area pixels.
    PixelRect ClipView() const {
        // Outside any pushed clip the limit is baseClip, which is the damaged rectangle in a
        // partial frame.
        const SDL_Rect& cr = clips.empty() ? baseClip : clips.back();
        return {static_cast<float>(cr.x) - area.x, static_cast<float>(cr.y) - area.y,
                static_cast<float>(cr.w), static_cast<float>(cr.h)};
    }

    bool Visible(const PixelRect& r) const { return r.w > 0 && r.h > 0 && r.Overlaps(ClipView()); }

    // Draws a plain or rounded rectangle snapped to whole pixels. A radius that rounds to 0 takes
    // the single quad path, which needs no mask.
    void Fill(const DrawCommand& c) {
        float x = std::round(c.rect.x);
        float y = std::round(c.rect.y);
        // Both edges are rounded, not the width, so neighbours still meet. From x 10.4 with width
        // 20.2 the edges are 10 and 31, and a neighbour starting at 30.6 also starts at 31.
        float w = std::round(c.rect.x + c.rect.w) - x;
        float h = std::round(c.rect.y + c.rect.h) - y;
        // Capped at half the shorter side, where the ends become half circles.
        int radius = static_cast<int>(std::lround(std::min({c.radius, w / 2, h / 2})));
        if (radius <= 0) {
            Quad(c, nullptr, x, y, x + w, y + h, 0, 0, 0, 0);
            return;
        }
        NineSliceDraw(c, x, y, w, h, radius, 0);
    }

    // Draws the same mask with a soft edge, on the rectangle grown by the blur on each side. A
    // blur below one pixel is raised to 1.
    void Shadow(const DrawCommand& c) {
        int blur = std::max(1, static_cast<int>(std::lround(c.blur)));
        int radius = static_cast<int>(std::lround(std::min({c.radius, c.rect.w / 2, c.rect.h / 2})));
        float b = static_cast<float>(blur);
        NineSliceDraw(c, std::round(c.rect.x - b), std::round(c.rect.y - b), std::round(c.rect.w + 2 * b),
                      std::round(c.rect.h + 2 * b), radius, blur);
    }

    void Picture(const DrawCommand& c) {
        if (!c.texture || c.texture->Width() == 0) {
            return;
        }
        SDL_Texture* t = Upload(c.texture, c.greyscale);
        if (!t) {
            return;
        }
        float tw = static_cast<float>(c.texture->Width());
        float th = static_cast<float>(c.texture->Height());
        // A source size of 0 or less means the texture's full size. Source values are in texels
        // and are divided by the texture's size to get coordinates from 0 to 1.
        float sw = c.source.w > 0 ? c.source.w : tw;
        float sh = c.source.h > 0 ? c.source.h : th;
        Quad(c, t, c.rect.x, c.rect.y, c.rect.x + c.rect.w, c.rect.y + c.rect.h, c.source.x / tw,
             c.source.y / th, (c.source.x + sw) / tw, (c.source.y + sh) / th);
    }

    // Returns the cached picture of a text, or draws one and stores it. The result is nullptr when
    // a surface or texture cannot be made; the stale picture is gone by then, so the next frame
    // tries again. The pointer holds until the entry is replaced or evicted, so use it at once.
    TextPicture* Rasterise(const DrawCommand& c) {
        auto it = texts.find(c.textKey);
        if (it != texts.end()) {
            TextPicture& p = it->second;
            if (p.version == c.textVersion && std::abs(p.scale - c.scale) < 0.0001f) {
                // Moves the entry to the front without copying it, which marks it as the last to
                // be evicted.
                textLru.splice(textLru.begin(), textLru, p.lru);
                return &p;
            }
            // The size, texture, list node and map entry must go together, or the byte count and
            // the list would no longer match the map.
            textBytes -= p.bytes;
            SDL_DestroyTexture(p.texture);
            textLru.erase(p.lru);
            texts.erase(it);
        }
        const TextLayoutResult& layout = *c.layout;
        // Covers the box and any run that sticks out of it on either side. BoundsOf repeats this
        // sum, so change both together.
        float minX = 0;
        float maxX = c.boxWidth;
        for (const LaidLine& line : layout.lines) {
            for (const LaidRun& run : line.runs) {
                if (!run.charX.empty()) {
                    minX = std::min(minX, run.charX.front());
                    maxX = std::max(maxX, run.charX.back());
                }
            }
        }
        // Slanted glyphs lean past their advance, so a quarter of the first line's height is added
        // on the right: 6 units for a line of 24.
        float italicRoom = 0.25f * (layout.lines.empty() ? 0 : layout.lines.front().height);
        int width = std::max(1, static_cast<int>(std::ceil((maxX - minX + italicRoom) * c.scale)));
        int height = std::max(1, static_cast<int>(std::ceil(layout.height * c.scale)));
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) {
            return nullptr;
        }
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 0));
        for (const LaidLine& line : layout.lines) {
            for (const LaidRun& run : line.runs) {
                // Runs of spaces put down no pixels; their width is already in the positions of
                // the other runs.
                if (run.text.empty() || run.text.find_first_not_of(' ') == std::string::npos) {
                    continue;
                }
                int style = FontSet::Style(run.style.bold, run.style.italic);
                // The face is opened at the final pixel size instead of stretching a picture: size
                // 16 at scale 1.5 uses 24 pixels.
                TTF_Font* font = fonts->Sized(style, static_cast<int>(std::lround(run.style.size * c.scale)));
                if (!font) {
                    continue;
                }
                SDL_Color colour = ToSdl(run.style.color);
                SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, run.text.c_str(), colour);
                if (!glyphs) {
                    continue;
                }
                // Copies colour and alpha as they are. Blending onto the transparent surface would
                // change the soft edges of the glyphs.
                SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_NONE);
                float baseline = (line.top + line.baseline) * c.scale;
                // The glyph surface has its baseline one ascent below its top. A baseline at 30
                // with an ascent of 19 puts the top at 11, so runs of different sizes share one
                // baseline.
                SDL_Rect dst{static_cast<int>(std::lround((run.charX.front() - minX) * c.scale)),
                             static_cast<int>(std::lround(baseline)) - TTF_FontAscent(font), glyphs->w,
                             glyphs->h};
                SDL_BlitSurface(glyphs, nullptr, surface, &dst);
                SDL_FreeSurface(glyphs);
            }
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
        if (!texture) {
            return nullptr;
        }
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        ++stats.textRasterisations;
        // Counts a text drawn again with the same version, which happens after eviction or a
        // change of scale.
        if (++rasterisedLooks[{c.textKey, c.textVersion}] > 1) {
            ++stats.textReRasterisations;
        }
        TextPicture p;
        p.version = c.textVersion;
        p.scale = c.scale;
        p.texture = texture;
        p.width = width;
        p.height = height;
        p.originX = minX;
        p.bytes = static_cast<size_t>(width) * height * 4;
        textLru.push_front(c.textKey);
        p.lru = textLru.begin();
        textBytes += p.bytes;
        auto& stored = texts[c.textKey] = p;
        // Evicts the least recently used pictures until the budget is met. The new one is at the
        // front and the last entry is spared, so a single text larger than the budget is still
        // kept and drawn.
        while (textBytes > options.textCacheBytes && textLru.size() > 1) {
            uint64_t victim = textLru.back();
            auto v = texts.find(victim);
            textBytes -= v->second.bytes;
            SDL_DestroyTexture(v->second.texture);
            texts.erase(v);
            textLru.pop_back();
        }
        return texts.contains(c.textKey) ? &stored : nullptr;
    }

    // Draws the cached picture whole, or line by line while the text is being revealed. The
    // command must carry its layout even when the picture is cached, since the reveal is worked
    // out from it.
    void DrawText(const DrawCommand& c) {
        TextPicture* p = Rasterise(c);
        if (!p) {
            return;
        }
        // The tint multiplies the run colours already in the picture, so fading or recolouring a
        // text needs no new picture.
        SDL_Color tint = ToSdl(c.color);
        SDL_SetTextureColorMod(p->texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(p->texture, tint.a);
        // originX is 0 or negative. At -4 and scale 2 the picture starts 8 pixels left of the
        // rectangle, which puts the text back where layout placed it.
        float x = c.rect.x + p->originX * c.scale + area.x;
        float y = c.rect.y + area.y;
        const TextLayoutResult& layout = *c.layout;
        // A negative count means that all characters show.
        if (c.visibleChars < 0 || c.visibleChars >= layout.charCount) {
            SDL_FRect dst{x, y, static_cast<float>(p->width), static_cast<float>(p->height)};
            SDL_RenderCopyF(renderer, p->texture, nullptr, &dst);
            return;
        }
        // The reveal: whole lines before the one being typed, then that line up to its visible end.
        for (const LaidLine& line : layout.lines) {
            if (line.firstChar >= c.visibleChars) {
                break;
            }
            float right = static_cast<float>(p->width);
            // The line holds the end of the reveal, so its visible width has to be found. A line
            // with characters 10 to 14 and 12 visible characters ends inside it; a run starting at
            // 10 gives local 2.
            if (line.firstChar + line.charCount > c.visibleChars) {
                right = 0;
                for (const LaidRun& run : line.runs) {
                    int local = c.visibleChars - run.firstChar;
                    if (local >= 0 && local < static_cast<int>(run.charX.size())) {
                        // charX at that index is the left edge of the first hidden character,
                        // which is where the visible part ends.
                        right = (run.charX[static_cast<size_t>(local)] - p->originX) * c.scale;
                        break;
                    }
                }
            }
            // Both ends of the strip are rounded from layout units, so successive lines share an
            // edge. A line at 20 with height 20 and scale 1.5 covers rows 30 to 60.
            int top = static_cast<int>(std::lround(line.top * c.scale));
            int bottom =
                std::min(p->height, static_cast<int>(std::lround((line.top + line.height) * c.scale)));
            SDL_Rect src{0, top, static_cast<int>(std::ceil(right)), bottom - top};
            if (src.w <= 0 || src.h <= 0) {
                continue;
            }
            SDL_FRect dst{x, y + static_cast<float>(top), static_cast<float>(src.w),
                          static_cast<float>(src.h)};
            SDL_RenderCopyF(renderer, p->texture, &src, &dst);
        }
    }

    void PushClip(const DrawCommand& c) {
        SDL_Rect r{static_cast<int>(std::floor(c.rect.x + area.x)),
                   static_cast<int>(std::floor(c.rect.y + area.y)), static_cast<int>(std::ceil(c.rect.w)),
                   static_cast<int>(std::ceil(c.rect.h))};
        SDL_Rect out;
        // A clip wholly outside its parent becomes an empty rectangle and is still pushed, so the
        // matching PopClip removes this one and not its parent.
        if (!SDL_IntersectRect(clips.empty() ? &baseClip : &clips.back(), &r, &out)) {
            out = {r.x, r.y, 0, 0};
        }
        r = out;
        clips.push_back(r);
        SDL_RenderSetClipRect(renderer, &r);
    }

    void PopClip() {
        // An unmatched pop is ignored, and the renderer falls back to the base clip.
        if (!clips.empty()) {
            clips.pop_back();
        }
        SDL_RenderSetClipRect(renderer, clips.empty() ? &baseClip : &clips.back());
    }

    // The whole drawing area, window pixels.
    SDL_Rect FullArea() const {
        return {static_cast<int>(area.x), static_cast<int>(area.y), static_cast<int>(area.w),
                static_cast<int>(area.h)};
    }

    // Draws `list` clipped to `only` (window pixels; the whole drawing area by default).
    void Draw(const DrawList& list, const SDL_Rect* only = nullptr) {
        // Starts with no open clips, even if an earlier list left one unclosed.
        clips.clear();
        baseClip = only != nullptr ? *only : FullArea();
        SDL_RenderSetClipRect(renderer, &baseClip);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        for (const DrawCommand& c : list.commands) {
            if (c.kind == DrawKind::PushClip) {
                PushClip(c);
                continue;
            }
            if (c.kind == DrawKind::PopClip) {
                PopClip();
                continue;
            }
            // The test needs the area that gets painted, and a shadow reaches past its rectangle
            // by its blur.
            PixelRect bounds = c.rect;
            if (c.kind == DrawKind::Shadow) {
                bounds = {c.rect.x - c.blur, c.rect.y - c.blur, c.rect.w + 2 * c.blur, c.rect.h + 2 * c.blur};
            }
            if (!Visible(bounds)) {
                ++stats.commandsCulled;
                continue;
            }
            ++stats.commandsDrawn;
            switch (c.kind) {
                case DrawKind::Fill:
                    Fill(c);
                    break;
                case DrawKind::Shadow:
                    Shadow(c);
                    break;
                case DrawKind::Picture:
                    Picture(c);
                    break;
                case DrawKind::Text:
                    DrawText(c);
                    break;
                default:
                    break;
            }
        }
        // The renderer keeps its clip between calls, so it is lifted here for whoever draws next.
        SDL_RenderSetClipRect(renderer, nullptr);
    }

    // Compares exactly, since a small movement can still change pixels. Textures are compared by
    // identity here, and Compare checks their content. The text layout is represented by its key
    // and version.
    static bool SameCommand(const DrawCommand& a, const DrawCommand& b) {
        auto sameRect = [](const PixelRect& x, const PixelRect& y) {
            return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
        };
        auto sameColor = [](const Color& x, const Color& y) {
            return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
        };
        return a.kind == b.kind && sameRect(a.rect, b.rect) && sameColor(a.color, b.color) &&
               sameColor(a.color2, b.color2) && a.gradient == b.gradient && a.radius == b.radius &&
               a.blur == b.blur && a.texture == b.texture && sameRect(a.source, b.source) &&
               a.greyscale == b.greyscale && a.textKey == b.textKey && a.textVersion == b.textVersion &&
               a.scale == b.scale && a.visibleChars == b.visibleChars && a.boxWidth == b.boxWidth;
    }

    // Presents the frame just built unless the screen already shows it; the window keeps its picture.
    void PresentIfChanged() {
        const Difference difference = Compare();
        if (!difference.changed) {
            ++stats.framesSkipped;
            return;
        }
        Present(difference.damage);
    }

    // Where `c` can put pixels, drawing-area pixels: its rectangle, a shadow's blur around it, a text's
    // picture (as Rasterise makes it), and a pixel of rounding on every side.
    static PixelRect BoundsOf(const DrawCommand& c) {
        // Must cover whatever the drawing methods paint. If it is too small, a partial frame
        // leaves old pixels behind.
        PixelRect r = c.rect;
        if (c.kind == DrawKind::Shadow) {
            const float b = std::max(1.0f, std::round(c.blur));
            r = {c.rect.x - b, c.rect.y - b, c.rect.w + 2 * b, c.rect.h + 2 * b};
        } else if (c.kind == DrawKind::Text && c.layout != nullptr) {
            float minX = 0;
            float maxX = c.boxWidth;
            for (const LaidLine& line : c.layout->lines) {
                for (const LaidRun& run : line.runs) {
                    if (!run.charX.empty()) {
                        minX = std::min(minX, run.charX.front());
                        maxX = std::max(maxX, run.charX.back());
                    }
                }
            }
            const float italicRoom = 0.25f * (c.layout->lines.empty() ? 0 : c.layout->lines.front().height);
            const float left = c.rect.x + minX * c.scale;
            const float right = c.rect.x + (maxX + italicRoom) * c.scale;
            const float bottom = c.rect.y + c.layout->height * c.scale;
            r = {std::min(left, c.rect.x), c.rect.y,
                 std::max(right, c.rect.x + c.rect.w) - std::min(left, c.rect.x),
                 std::max(bottom, c.rect.y + c.rect.h) - c.rect.y};
        }
        // The margin is two pixels a side: a rectangle at 10 that is 20 wide becomes 8 with width
        // 24.
        return {r.x - 2, r.y - 2, r.w + 4, r.h + 4};
    }

    // How `frame` differs from the picture on screen: whether it would put other pixels there (any command,
    // the clear colour, the drawing area or a picture's content; a text's look is its version), and, when
    // only part of it needs drawing, the rectangle (window pixels) that holds every difference. The whole
    // frame is drawn when the renderer keeps no picture, the screen lost it, or the frames differ in their
    // clear colour, area, number of commands or clips.
    struct Difference {
        bool changed = false;
        std::optional<SDL_Rect> damage;
    };
    Difference Compare() const {
        // Commands are compared by position in the list, so equal counts are needed before the
        // loop may index both. The alpha of the clear colour is left out because the background is
        // filled opaque.
        if (mustPresent || frame.commands.size() != presented.commands.size() || area.x != presentedArea.x ||
            area.y != presentedArea.y || area.w != presentedArea.w || area.h != presentedArea.h ||
            !(frame.clearColor.r == presented.clearColor.r && frame.clearColor.g == presented.clearColor.g &&
              frame.clearColor.b == presented.clearColor.b)) {
            return {.changed = true};
        }
        // Bounds are recorded just for a renderer that keeps its picture; without them a change
        // redraws everything.
        const bool partial = keepsPicture && presentedBounds.size() == presented.commands.size();
        bool changed = false;
        // Starts inside out, with the minimum at the far edge and the maximum at 0, so the first
        // rectangle added sets the limits.
        float x0 = area.w;
        float y0 = area.h;
        float x1 = 0;
        float y1 = 0;
        auto add = [&](const PixelRect& r) {
            x0 = std::min(x0, r.x);
            y0 = std::min(y0, r.y);
            x1 = std::max(x1, r.x + r.w);
            y1 = std::max(y1, r.y + r.h);
        };
        for (size_t i = 0; i < frame.commands.size(); ++i) {
            const DrawCommand& c = frame.commands[i];
            // A texture can change in place while both commands point to it, so its version is
            // compared with the one noted at the last present.
            if (SameCommand(c, presented.commands[i]) &&
                !(c.texture && c.texture->Version() != presentedTextureVersions[i])) {
                continue;
            }
            changed = true;
            // A moved clip changes what every command under it shows.
            if (!partial || c.kind == DrawKind::PushClip || c.kind == DrawKind::PopClip) {
                return {.changed = true};
            }
            // Both places count: the new one must be drawn and the old one uncovered. For an item
            // moved from 10-30 to 50-70, the padded bounds make the damage run from 8 to 72.
            add(BoundsOf(c));
            add(presentedBounds[i]);
        }
        if (!changed) {
            return {};
        }
        const int left = std::max(0, static_cast<int>(std::floor(x0)));
        const int top = std::max(0, static_cast<int>(std::floor(y0)));
        const int right = std::min(static_cast<int>(area.w), static_cast<int>(std::ceil(x1)));
        const int bottom = std::min(static_cast<int>(area.h), static_cast<int>(std::ceil(y1)));
        if (right <= left || bottom <= top) {
            // The change lies outside the area. The empty rectangle still sends it through
            // Present, so `presented` takes over the new commands.
            return {.changed = true,
                    .damage = SDL_Rect{static_cast<int>(area.x), static_cast<int>(area.y), 0, 0}};
        }
        // Past half the area a whole frame costs about the same and is simpler.
        if (static_cast<float>((right - left) * (bottom - top)) > 0.5f * area.w * area.h) {
            return {.changed = true};
        }
        return {.changed = true,
                .damage = SDL_Rect{left + static_cast<int>(area.x), top + static_cast<int>(area.y),
                                   right - left, bottom - top}};
    }

    void RememberPresented() {
        // Hands over the list without copying its commands.
        std::swap(presented, frame);
        // Where each command put pixels, while its text layouts still stand; only a renderer that keeps its
        // picture draws a frame in part.
        presentedBounds.clear();
        if (keepsPicture) {
            for (const DrawCommand& c : presented.commands) {
                presentedBounds.push_back(BoundsOf(c));
            }
        }
        presentedTextureVersions.clear();
        for (const DrawCommand& c : presented.commands) {
            // Stored as numbers because the command shares the live texture, whose version moves
            // on.
            presentedTextureVersions.push_back(c.texture ? c.texture->Version() : 0);
        }
        presentedArea = area;
        mustPresent = false;
    }

    void Render() {
        // The pass count before and after the rebuild shows whether a canvas was laid out again.
        const uint64_t passes = LayoutRebuilder::CanvasPassCount();
        LayoutRebuilder::Rebuild();
        // A canvas laid out again has changed: its frame is built without taking the stamp first.
        const bool laidOut = LayoutRebuilder::CanvasPassCount() != passes;
        const uint64_t stamp = laidOut ? 0 : FrameStamp();
        // First and shortest way out: the world's stamp is the one on screen and the window has
        // not lost its picture, so no list is built.
        if (!laidOut && !mustPresent && stampShown && stamp == shownStamp) {
            ++stats.framesSkipped;
            return;
        }
        BuildFrame(frame);
        PresentIfChanged();
        // Recorded even if PresentIfChanged skipped, because the screen then already shows this
        // world. After a layout pass there is no stamp, so the next frame builds its list and
        // compares it.
        shownStamp = stamp;
        stampShown = !laidOut;
    }

    // Draws the frame just built and shows it: only inside `damage` when given, else all of it.
    void Present(const std::optional<SDL_Rect>& damage = std::nullopt) {
        SDL_Color clear = ToSdl(frame.clearColor);
        if (damage) {
            // The old pixels are painted over first; translucent commands would otherwise blend
            // with the previous frame.
            SDL_RenderSetClipRect(renderer, &*damage);
            SDL_SetRenderDrawColor(renderer, clear.r, clear.g, clear.b, 255);
            SDL_RenderFillRect(renderer, &*damage);
            Draw(frame, &*damage);
            ++stats.partialFrames;
        } else {
            // Black goes over the whole window for the bars around the area, then the clear colour
            // fills the area itself.
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderSetClipRect(renderer, nullptr);
            SDL_RenderClear(renderer);
            SDL_SetRenderDrawColor(renderer, clear.r, clear.g, clear.b, 255);
            const SDL_Rect full = FullArea();
            SDL_RenderFillRect(renderer, &full);
            Draw(frame);
        }
        SDL_RenderPresent(renderer);
        ++stats.frames;
        ++frameNumber;
        // Looks for stale textures once every 120 presents instead of on each one.
        if (frameNumber % 120 == 0) {
            DropUnusedTextures();
        }
        // Comes last, because it swaps `frame` away and records what was just drawn.
        RememberPresented();
    }

    // Translates an SDL key code and returns false for keys the engine does not use, leaving `key`
    // untouched. Escape and Android's back button give the same key.
    static bool KeyOf(SDL_Keycode code, Key& key) {
        switch (code) {
            case SDLK_ESCAPE:
            case SDLK_AC_BACK:
                key = Key::Back;
                return true;
            case SDLK_BACKSPACE:
                key = Key::Backspace;
                return true;
            case SDLK_DELETE:
                key = Key::Delete;
                return true;
            case SDLK_LEFT:
                key = Key::Left;
                return true;
            case SDLK_RIGHT:
                key = Key::Right;
                return true;
            case SDLK_HOME:
                key = Key::Home;
                return true;
            case SDLK_END:
                key = Key::End;
                return true;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                key = Key::Enter;
                return true;
            case SDLK_SPACE:
                key = Key::Space;
                return true;
            default:
                break;
        }
        // The number row and the keypad's digits.
        for (int digit = 1; digit <= 9; ++digit) {
            // Codes for 1 to 9 run in sequence on both the number row and the keypad, so digit 3
            // matches SDLK_3 or SDLK_KP_3 and gives Digit1 plus 2. This needs the Key digits to be
            // in sequence too; 0 is not mapped.
            if (code == SDLK_0 + digit || code == SDLK_KP_1 + digit - 1) {
                key = static_cast<Key>(static_cast<int>(Key::Digit1) + digit - 1);
                return true;
            }
        }
        return false;
    }

    // Drains SDL's queue into the event system, the world and the flags that Render reads. Returns
    // false once quitting was asked for, after the remaining events have been delivered.
    bool Pump() {
        EventSystem::BeginFrame();
        SDL_Event e;
        // Presses, touches and the wheel need to find what lies under them, so the layout is
        // settled before the first of them, at most once per call.
        bool layoutFresh = false;
        auto fresh = [&] {
            if (!layoutFresh) {
                LayoutRebuilder::Rebuild();
                layoutFresh = true;
            }
        };
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                            UpdateArea();
                            // Set here as well because a new window size can leave the commands
                            // equal while the window's contents are gone.
                            mustPresent = true;
                            break;
                        case SDL_WINDOWEVENT_EXPOSED:
                            mustPresent = true;
                            break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED:
                            World::SetApplicationFocus(true);
                            break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            World::SetApplicationFocus(false);
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                            // A minimised window counts as a paused application, and restoring it
                            // resumes.
                            World::SetApplicationPaused(true);
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                            World::SetApplicationPaused(false);
                            mustPresent = true;
                            break;
                        default:
                            break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    // SDL also reports touches as mouse events under this id. Without the test one
                    // tap would press twice, once here and once as a finger.
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                        fresh();
                        EventSystem::PointerDown(
                            ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    }
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
                        fresh();
                        EventSystem::PointerUp(
                            ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (e.motion.which != SDL_TOUCH_MOUSEID) {
                        EventSystem::PointerMove(
                            ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                    }
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION: {
                    int w = 0, h = 0;
                    SDL_GetWindowSize(window, &w, &h);
                    // Finger positions come as shares of the window, so 0.5 in a window 1080 wide
                    // is 540 before the area's offset is taken off.
                    Vec2 p =
                        ToScreen(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h));
                    fresh();
                    if (e.type == SDL_FINGERDOWN) {
                        EventSystem::PointerDown(p);
                    } else if (e.type == SDL_FINGERUP) {
                        EventSystem::PointerUp(p);
                    } else {
                        EventSystem::PointerMove(p);
                    }
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    int mx = 0, my = 0;
                    // The pointer's position is asked for separately, so the scroll goes to what
                    // lies under it.
                    SDL_GetMouseState(&mx, &my);
                    fresh();
                    EventSystem::Scroll(ToScreen(static_cast<float>(mx), static_cast<float>(my)),
                                        static_cast<float>(e.wheel.y) * EventSystem::WHEEL_NOTCH);
                    break;
                }
                case SDL_KEYDOWN: {
                    Key key;
                    if (KeyOf(e.key.keysym.sym, key)) {
                        EventSystem::KeyDown(key, e.key.repeat != 0);
                    }
                    break;
                }
                case SDL_TEXTINPUT:
                    EventSystem::TextInput(e.text.text);
                    break;
                default:
                    break;
            }
        }
        return !quit;
    }
};

SdlBackend::SdlBackend() : impl_(std::make_unique<Impl>()) {}
// The hooks capture this object and the listeners are global, so they are removed before impl_ and
// SDL go away.
SdlBackend::~SdlBackend() {
    World::RemovePhaseHook(impl_->inputHook);
    World::RemovePhaseHook(impl_->renderHook);
    EventSystem::SetTextInputListener(nullptr);
    SetImageDecoder(nullptr);
}

// Builds a backend step by step. `fail` stores the message and returns null, and the local
// `backend` then closes whatever had been started.
std::unique_ptr<SdlBackend> SdlBackend::Create(const BackendOptions& options, std::string* error) {
    auto fail = [&](const std::string& message) -> std::unique_ptr<SdlBackend> {
        if (error) {
            *error = message;
        }
        return nullptr;
    };
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    Impl& d = *backend->impl_;
    d.options = options;
    // These hints are read while SDL starts and opens the window, so they must be set before
    // SDL_Init.
    if (options.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
        // The offscreen window's surface in memory, drawn by the software renderer: without these SDL puts
        // a GL context (a software GL driver on a machine without a GPU) behind both.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
    // Makes Android deliver the back button as a key, which KeyOf maps to Back, instead of leaving
    // the application.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return fail(std::string("SDL could not start: ") + SDL_GetError());
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    Uint32 flags = SDL_WINDOW_RESIZABLE | (options.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    d.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(options.width, 90), std::max(options.height, 160), flags);
    if (!d.window) {
        return fail(std::string("cannot open the window: ") + SDL_GetError());
    }
    if (!options.headless) {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
    // Covers two cases: headless runs, which skip the accelerated attempt, and machines where that
    // attempt failed.
    if (!d.renderer) {
        d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!d.renderer) {
        return fail(std::string("cannot create a renderer: ") + SDL_GetError());
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(d.renderer, &info) == 0 && info.name) {
        d.rendererName = info.name;
    }
    // The software renderer draws straight into the window's surface, which keeps its pixels between
    // frames; other renderers may hand back a different buffer each frame.
    d.keepsPicture = d.rendererName == "software";
    if (TTF_Init() != 0) {
        return fail(std::string("SDL_ttf could not start: ") + TTF_GetError());
    }
    // Noted right after success, so that ~Impl calls TTF_Quit even if opening the fonts fails
    // next.
    d.ttf = true;
    d.fonts = std::make_unique<FontSet>();
    std::string fontError;
    if (!d.fonts->Open(options.fontsDir, fontError)) {
        return fail(fontError);
    }
    d.metrics = std::make_shared<TtfMetrics>(d.fonts.get());
    SetFontMetrics(d.metrics);
    if (options.audio) {
        // Sound is optional: on failure the silent device stays in place and the backend still
        // starts. The format given here is the one SdlClip's length sum relies on.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048) == 0) {
            Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
            d.mixer = true;
            d.audio = std::make_shared<MixerDevice>();
            SetAudioDevice(d.audio);
        } else {
            Log::Warning("Sound is off: {}", SDL_GetError());
        }
    }
    SetImageDecoder([](std::span<const uint8_t> bytes, DecodedImage& out, std::string& why) {
        return Decode(bytes.data(), bytes.size(), out.width, out.height, out.pixels, why);
    });
    // SDL sends text events just while text input is on, so the event system switches it as a text
    // field gains or loses focus.
    EventSystem::SetTextInputListener([](bool active) {
        if (active) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    });
    // SDL may start with text input on; it is turned off until the listener asks for it.
    SDL_StopTextInput();
    d.UpdateArea();
    return backend;
}

// Decodes an image in memory into tightly packed RGBA pixels. On failure it sets `error` and
// returns false without touching the size or pixels; empty input ends the same way.
bool SdlBackend::Decode(const uint8_t* bytes, size_t size, int& width, int& height,
                        std::vector<Pixel>& pixels, std::string& error) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // The 1 makes SDL_image close the stream, whether or not loading works.
    SDL_Surface* loaded = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!loaded) {
        error = std::string("not a picture: ") + IMG_GetError();
        return false;
    }
    // Whatever the file's own format, the copy below can then count on four bytes a pixel in the
    // order Pixel uses.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
        error = SDL_GetError();
        return false;
    }
    width = rgba->w;
    height = rgba->h;
    pixels.resize(static_cast<size_t>(width) * height);
    SDL_LockSurface(rgba);
    // Copied row by row because a surface row may have padding after its pixels, so pitch can
    // exceed four times the width.
    for (int y = 0; y < height; ++y) {
        std::memcpy(&pixels[static_cast<size_t>(y) * width],
                    static_cast<uint8_t*>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch,
                    static_cast<size_t>(width) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

// The hooks hold a pointer to this backend until its destructor removes them. World::Reset clears
// hooks too, after which this has to be called again.
void SdlBackend::InstallHooks() {
    impl_->inputHook = World::AddPhaseHook(Phase::Input, [this] { PumpEvents(); });
    impl_->renderHook = World::AddPhaseHook(Phase::Render, [this] { Render(); });
}

bool SdlBackend::PumpEvents() {
    return impl_->Pump();
}

void SdlBackend::Render() {
    impl_->Render();
}

// Waits out the rest of the frame time since the last call returned, either through `wait` with a
// deadline or by sleeping.
void SdlBackend::WaitForNextFrame(int fps, const FrameWait& wait) {
    static Uint64 last = SDL_GetTicks64();
    // Whole milliseconds: 60 frames a second gives 16, and if 10 have passed, 6 are left. Rates of
    // 0 or less count as 1, and above 1000 the result is 0 and there is no wait.
    Uint64 frame = 1000 / static_cast<Uint64>(std::max(fps, 1));
    Uint64 now = SDL_GetTicks64();
    if (now - last < frame) {
        const Uint64 left = frame - (now - last);
        if (wait) {
            wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(left));
        } else {
            SDL_Delay(static_cast<Uint32>(left));
        }
    }
    // Measured after the wait, so a slow frame is not made up for by shortening the next ones.
    last = SDL_GetTicks64();
}

bool SdlBackend::QuitRequested() const {
    return impl_->quit;
}
void SdlBackend::RequestQuit() {
    impl_->quit = true;
}
void SdlBackend::RaiseWindow() {
    if (impl_->window != nullptr && !IsHeadless()) {
        SDL_RestoreWindow(impl_->window);
        SDL_RaiseWindow(impl_->window);
    }
}
const RenderStats& SdlBackend::Stats() const {
    return impl_->stats;
}
void SdlBackend::ResetStats() {
    impl_->stats = RenderStats{};
    // Cleared with the counters, so repeated rasterisations are counted afresh. The text pictures
    // themselves stay cached.
    impl_->rasterisedLooks.clear();
}
// Draws over what is there, without clearing first or presenting afterwards, and leaves the record
// of the presented frame alone.
void SdlBackend::Draw(const DrawList& list) {
    impl_->Draw(list);
}
bool SdlBackend::IsHeadless() const {
    return impl_->options.headless;
}
const std::string& SdlBackend::RendererName() const {
    return impl_->rendererName;
}
PixelRect SdlBackend::DrawingArea() const {
    return impl_->area;
}

// Reads the drawing area without the bars, row after row with no padding. Returns false if SDL
// cannot read the pixels.
bool SdlBackend::ReadScreen(std::vector<Pixel>& pixels) {
    Impl& d = *impl_;
    const SDL_Rect r = d.FullArea();
    pixels.assign(static_cast<size_t>(r.w) * static_cast<size_t>(r.h), Pixel{});
    return SDL_RenderReadPixels(d.renderer, &r, SDL_PIXELFORMAT_RGBA32, pixels.data(), r.w * 4) == 0;
}

bool SdlBackend::SaveScreenshot(const std::filesystem::path& file, std::string* error) {
    Impl& d = *impl_;
    SDL_Rect r{static_cast<int>(d.area.x), static_cast<int>(d.area.y), static_cast<int>(d.area.w),
               static_cast<int>(d.area.h)};
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) {
        if (error) {
            *error = SDL_GetError();
        }
        return false;
    }
    // Draw the current frame again so the picture is what the world looks like now.
    LayoutRebuilder::Rebuild();
    BuildFrame(d.frame);
    // Drawn in full, with no damage rectangle. It counts in the statistics and becomes the frame
    // that later ones are compared with.
    d.Present();
    bool ok = SDL_RenderReadPixels(d.renderer, &r, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) == 0;
    std::error_code ec;
    if (ok && file.has_parent_path()) {
        // The error code is not checked here: if the folder cannot be made, writing the picture
        // fails and is reported below.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    ok = ok && IMG_SavePNG(s, file.string().c_str()) == 0;
    if (!ok && error) {
        *error = std::string("cannot write ") + file.string() + ": " + SDL_GetError();
    }
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace Orvanta::Engine
