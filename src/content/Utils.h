#pragma once
// Small operations shared across the client: time strings, text clean-up, address operations, colours
// with a fallback, store links, digests, input checks, element paths and clearing, device checks and a
// buffered file read. Stateless apart from the store-page hook; main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace Orvanta::Engine {
class SceneObject;
class Image;
class Text;
}  // namespace Orvanta::Engine
namespace Orvanta::Platform {
struct FileStatus;
}

namespace Orvanta::Helpers {

class Utils {
public:
    Utils() = delete;

    // --- text and time ---
    // "HH:MM:SS" of the hours (without whole days), minutes and seconds of a duration; fractions dropped.
    static std::string ConvertSecondsToTimeString(double seconds);
    static std::string GetRemainingTime(double seconds);
    // Removes "<span…>", then "<div…>" opening tags, then every "</span>" and "</div>". An opening tag
    // without a closing ">" stays, and ends the removal of its kind.
    static std::string RemoveHTMLTagsFromText(std::string_view s);
    // Without a leading "http://", then "https://", and with "_" for every "/".
    static std::string UrlAsKey(std::string_view file);
    // The last "/" segment cut before its first "." (".../covers/book.cover.jpg" -> "book").
    static std::string FetchImageName(std::string_view url);
    // The second-to-last "/" segment; empty when there is none.
    static std::string FetchImageDirectoryName(std::string_view url);
    // "/Root/Panel/Label".
    static std::string GetElementPath(const Engine::SceneObject& element);

    // ASCII letters lower-cased, every other byte kept.
    static std::string ToLowerAscii(std::string_view s);

    // --- colours and links ---
    // A server-sent colour: "#" is put in front unless present; grey (0.5, 0.5, 0.5, 1) for absent,
    // blank or unparsable text.
    static Engine::Color GetColor(std::optional<std::string_view> colorStr);
    // "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (either case, "#" required); nullopt otherwise.
    static std::optional<Engine::Color> TryParseHtmlColor(std::string_view text);
    static constexpr Engine::Color GREY{0.5F, 0.5F, 0.5F, 1.0F};
    // "market://details?id=" + the application's package identifier.
    static std::string GetStoreLink();
    // The store page shared through the social network: the configuration's "androidStorePage". The
    // application connects the configuration at start-up (SetStoreLinkForFB); until then it is empty.
    static std::string GetStoreLinkForFB();
    static void SetStoreLinkForFB(std::function<std::string()> source);

    // --- digests ---
    // MD5 of the ASCII bytes of `input` (every non-ASCII character as "?"), 32 upper-case digits.
    static std::string CreateMD5(std::string_view input);
    // The asset cache's file-naming digest: MD5 of the UTF-8 bytes, 32 lower-case digits.
    static std::string AssetNameDigest(std::string_view address);

    // --- input checks: true exactly when the input is not empty; the error text is not filled ---
    static bool IsEmailValid(std::string_view inputEmail, std::string* errorMessage = nullptr);
    static bool IsPasswordValid(std::string_view inputPassword, std::string* errorMessage = nullptr);

    // --- layout elements ---
    // A copy of `templ` under `parent` (a new root when nullptr), moved to `siblingIndex` unless it is -1,
    // placed at the parent's origin (anchored position or local position zero) with scale one.
    static Engine::SceneObject* Instantiate(const Engine::SceneObject& templ, Engine::SceneObject* parent,
                                            int siblingIndex = -1);
    // The same for advertising elements: copied at the root, then attached to `parent` at `siblingIndex`.
    static Engine::SceneObject* CreateAd(const Engine::SceneObject& templ, Engine::SceneObject* parent,
                                         int siblingIndex);
    // Greys a waiting item out (tint 0.4 and the grey-scale material) or restores its own colour.
    static constexpr Engine::Color GREYED_OUT{0.4F, 0.4F, 0.4F, 1.0F};
    static void EnableDisableGrayscale(bool value, Engine::Image& image, Engine::Color originalImageColor);
    static void EnableDisableGrayscale(bool value, const std::vector<Engine::Image*>& images,
                                       const std::vector<Engine::Color>& originalImageColors);
    // Texts have no grey-scale material: only the tint changes.
    static void EnableDisableGrayscale(bool value, Engine::Text& text, Engine::Color originalTextColor);
    static void EnableDisableGrayscale(bool value, const std::vector<Engine::Text*>& texts,
                                       const std::vector<Engine::Color>& originalTextColors);
    // Flags every child of `parent` for destruction (freed at the end of the frame).
    static void RemoveAllChildren(Engine::SceneObject& parent);

    // --- device ---
    // The model names an iPhone and width / height lies in [2.1, 2.2].
    static bool IsNotchExists(std::string_view deviceModel, int screenWidth, int screenHeight);
    static constexpr uint32_t ERROR_HANDLE_DISK_FULL = 0x80070027U;
    static constexpr uint32_t ERROR_DISK_FULL = 0x80070070U;
    static bool IsDiskFull(uint32_t platformErrorCode);
    static bool IsDiskFull(const Platform::FileStatus& status);

    // --- files ---
    // Reads `path` into `buffer` from its start. When the file is longer than the buffer, the whole file
    // goes to `whole` and the result views it; otherwise the rest of `buffer` is zeroed and the result
    // views all of `buffer`. nullopt when the file cannot be read.
    static std::optional<std::span<const uint8_t>> File_ReadAllBytes(const std::filesystem::path& path,
                                                                     std::vector<uint8_t>& buffer,
                                                                     std::vector<uint8_t>& whole);
};

}  // namespace Orvanta::Helpers
