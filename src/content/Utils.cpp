/*
 * Gathers independent helpers for times, markup, addresses, colours, digests, scene elements and
 * file reads. Nearly all work only on their arguments; the exception is the store link source,
 * which is held in one function-local static and must be set before its getter returns anything
 * but an empty string. Bad input mostly gives a neutral result such as an empty string, grey or
 * nullopt. The scene helpers share PlaceAtOrigin for new copies and ForEachWithColour for lists.
 */
#include "content/Utils.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "json/Digest.h"
#include "json/Text.h"
#include "platform/DataFolder.h"
#include "platform/Device.h"
#include "platform/FileStatus.h"

namespace Orvanta::Helpers {
namespace {

// Returns a reference to the one stored source, so the setter assigns through it and the getter
// calls through it. It is built on first use and starts empty.
std::function<std::string()>& StoreLinkForFB() {
    static std::function<std::string()> source;
    return source;
}

// Removes every opening tag "<name…>" of one kind; stops at one without a closing ">".
void RemoveOpeningTags(std::string& s, std::string_view start) {
    size_t from = 0;
    while (true) {
        size_t at = s.find(start, from);
        if (at == std::string::npos) {
            return;
        }
        size_t end = s.find('>', at);
        if (end == std::string::npos) {
            return;
        }
        s.erase(at, end - at + 1);
        // The search resumes where the tag was cut, because the following text has moved there. In
        // "<span a><span b>x" the second tag now starts at the same position.
        from = at;
    }
}

// `what` must not be empty: an empty string is found at once and erases nothing, so the loop would
// not end.
void RemoveAll(std::string& s, std::string_view what) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at)) {
        s.erase(at, what.size());
    }
}

// The result has at least one part, which is why callers may use back() without a check: "" gives
// one empty part and "a/" gives "a" and "". The parts are views into `s` and must not outlive it.
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    size_t from = 0;
    while (true) {
        size_t at = s.find(separator, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) {
            return parts;
        }
        from = at + 1;
    }
}

}  // namespace

std::string Utils::ConvertSecondsToTimeString(double seconds) {
    // Infinity and NaN have no integer value, and converting them would be undefined, so they
    // count as zero.
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    auto total = static_cast<int64_t>(std::trunc(seconds));
    // Whole days are dropped and fractions are cut, not rounded: 3725.9 gives "01:02:05" and 90000
    // gives "01:00:00".
    auto hours = static_cast<int>((total / 3600) % 24);
    auto minutes = static_cast<int>((total / 60) % 60);
    auto secs = static_cast<int>(total % 60);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, secs);
    return text;
}

std::string Utils::GetRemainingTime(double seconds) {
    return ConvertSecondsToTimeString(seconds);
}

std::string Utils::RemoveHTMLTagsFromText(std::string_view s) {
    std::string out(s);
    RemoveOpeningTags(out, "<span");
    RemoveOpeningTags(out, "<div");
    RemoveAll(out, "</span>");
    RemoveAll(out, "</div>");
    return out;
}

std::string Utils::ToLowerAscii(std::string_view s) {
    return Text::ToLowerAscii(s);
}

std::string Utils::UrlAsKey(std::string_view file) {
    if (file.starts_with("http://")) {
        file.remove_prefix(7);
    }
    if (file.starts_with("https://")) {
        file.remove_prefix(8);
    }
    std::string out(file);
    for (char& c : out) {
        if (c == '/') {
            c = '_';
        }
    }
    return out;
}

// Takes the last path part up to its first dot, so "a/b/pic.min.png" gives "pic". Without a dot
// the whole part is returned, and an address ending in "/" gives an empty name.
std::string Utils::FetchImageName(std::string_view url) {
    std::string_view last = Split(url, '/').back();
    return std::string(last.substr(0, last.find('.')));
}

// The directory is the part just before the last slash: "a/b/pic.png" gives "b". An address
// without a slash has none.
std::string Utils::FetchImageDirectoryName(std::string_view url) {
    auto parts = Split(url, '/');
    return parts.size() < 2 ? std::string() : std::string(parts[parts.size() - 2]);
}

std::string Utils::GetElementPath(const Engine::SceneObject& element) {
    std::string path;
    for (const Engine::SceneObject* e = &element; e != nullptr; e = e->Parent()) {
        // The walk goes from the element up to the root, so each name is put in front. An Icon
        // inside Panel under Root ends as "/Root/Panel/Icon".
        path.insert(0, "/" + e->Name());
    }
    return path;
}

std::optional<Engine::Color> Utils::TryParseHtmlColor(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return std::nullopt;
    }
    text.remove_prefix(1);
    const size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) {
        return std::nullopt;
    }
    int digits[8] = {};
    for (size_t i = 0; i < n; ++i) {
        digits[i] = Text::HexDigitValue(text[i]);
        if (digits[i] < 0) {
            return std::nullopt;
        }
    }
    // Alpha starts at 1, so the forms with 3 or 6 digits come out opaque.
    float c[4] = {0, 0, 0, 1};
    const size_t components = (n == 3 || n == 6) ? 3 : 4;
    for (size_t i = 0; i < components; ++i) {
        // A short digit stands for itself doubled, and multiplying by 17 does that: 8 gives 136,
        // the same as "88". In the long form "80" gives 8 * 16 + 0 = 128.
        int value = (n <= 4) ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1];
        c[i] = static_cast<float>(value) / 255.0F;
    }
    return Engine::Color{c[0], c[1], c[2], c[3]};
}

// The leading "#" is optional here, so "ff0000" and "#ff0000" both give red. Absent, blank or
// unreadable text gives GREY. Surrounding spaces are not trimmed, so they make a colour
// unreadable.
Engine::Color Utils::GetColor(std::optional<std::string_view> colorStr) {
    if (!colorStr || colorStr->find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) {
        return GREY;
    }
    std::string text(*colorStr);
    if (text.front() != '#') {
        text.insert(text.begin(), '#');
    }
    return TryParseHtmlColor(text).value_or(GREY);
}

std::string Utils::GetStoreLink() {
    return "market://details?id=" + Platform::AppFacts{}.packageIdentifier;
}

std::string Utils::GetStoreLinkForFB() {
    // An unset source is tested first, since calling an empty std::function throws.
    return StoreLinkForFB() ? StoreLinkForFB()() : std::string();
}

void Utils::SetStoreLinkForFB(std::function<std::string()> source) {
    StoreLinkForFB() = std::move(source);
}

std::string Utils::CreateMD5(std::string_view input) {
    // ASCII bytes: each character outside ASCII becomes one "?" (two for characters outside the basic
    // plane, which take two UTF-16 units).
    std::string ascii;
    ascii.reserve(input.size());
    for (size_t i = 0; i < input.size();) {
        auto b = static_cast<unsigned char>(input[i]);
        if (b < 0x80) {
            ascii.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // The lead byte tells how many bytes the character takes, so "é1" (three bytes) becomes
        // "?1". A stray continuation byte counts as a character of one byte.
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        ascii.append(length == 4 ? "??" : "?");
        // The step is limited to the bytes left, so a character cut off at the end cannot carry
        // the index past the input.
        i += std::min(length, input.size() - i);
    }
    return Json::Md5Hex(ascii, Json::HexCase::Upper);
}

std::string Utils::AssetNameDigest(std::string_view address) {
    return Json::Md5Hex(address, Json::HexCase::Lower);
}

bool Utils::IsEmailValid(std::string_view inputEmail, std::string* /*errorMessage*/) {
    return !inputEmail.empty();
}

bool Utils::IsPasswordValid(std::string_view inputPassword, std::string* /*errorMessage*/) {
    return !inputPassword.empty();
}

void Utils::RemoveAllChildren(Engine::SceneObject& parent) {
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        Engine::World::Destroy(parent.Child(i));
    }
}

namespace {
// Both lookups run independently, so an element that answers to both component types gets both
// resets.
void PlaceAtOrigin(Engine::SceneObject& element) {
    if (auto* rect = element.GetComponent<Engine::RectTransform>()) {
        rect->SetAnchoredPosition({0, 0});
        rect->SetScale({1, 1, 1});
    }
    if (auto* transform = element.GetComponent<Engine::Transform>()) {
        transform->SetLocalPosition({0, 0, 0});
        transform->localScale = {1, 1, 1};
    }
}

// Null elements are skipped but still use up their index, so colours stay paired with their
// elements. An element beyond the end of `colours` gets a default Color.
template <class Element>
void ForEachWithColour(bool value, const std::vector<Element*>& elements,
                       const std::vector<Engine::Color>& colours) {
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i] != nullptr) {
            Utils::EnableDisableGrayscale(value, *elements[i],
                                          i < colours.size() ? colours[i] : Engine::Color{});
        }
    }
}
}  // namespace

Engine::SceneObject* Utils::Instantiate(const Engine::SceneObject& templ, Engine::SceneObject* parent,
                                        int siblingIndex) {
    // The copy is first added with index -1 and moved only when the caller names a position. The
    // placement comes last, so it overrides whatever position and scale the template had.
    Engine::SceneObject* copy = Engine::World::Instantiate(templ, parent, -1);
    if (siblingIndex != -1) {
        copy->SetSiblingIndex(siblingIndex);
    }
    PlaceAtOrigin(*copy);
    return copy;
}

Engine::SceneObject* Utils::CreateAd(const Engine::SceneObject& templ, Engine::SceneObject* parent,
                                     int siblingIndex) {
    // The copy is made without a parent and attached afterwards, unlike in Instantiate; its index
    // is then passed on in every case.
    Engine::SceneObject* copy = Engine::World::Instantiate(templ, nullptr, -1);
    copy->SetParent(parent, -1);
    copy->SetSiblingIndex(siblingIndex);
    PlaceAtOrigin(*copy);
    return copy;
}

// The original colour is used only when switching back, so the caller has to remember it while the
// image is grey.
void Utils::EnableDisableGrayscale(bool value, Engine::Image& image, Engine::Color originalImageColor) {
    if (value) {
        image.SetColor(GREYED_OUT);
        image.greyscale = true;
    } else {
        image.greyscale = false;
        image.SetColor(originalImageColor);
    }
}

void Utils::EnableDisableGrayscale(bool value, const std::vector<Engine::Image*>& images,
                                   const std::vector<Engine::Color>& originalImageColors) {
    ForEachWithColour(value, images, originalImageColors);
}

void Utils::EnableDisableGrayscale(bool value, Engine::Text& text, Engine::Color originalTextColor) {
    text.SetColor(value ? GREYED_OUT : originalTextColor);
}

void Utils::EnableDisableGrayscale(bool value, const std::vector<Engine::Text*>& texts,
                                   const std::vector<Engine::Color>& originalTextColors) {
    ForEachWithColour(value, texts, originalTextColors);
}

bool Utils::IsNotchExists(std::string_view deviceModel, int screenWidth, int screenHeight) {
    // A zero height is refused before the division below.
    if (deviceModel.find("iPhone") == std::string_view::npos || screenHeight == 0) {
        return false;
    }
    double ratio = static_cast<double>(screenWidth) / static_cast<double>(screenHeight);
    // Width comes first, so only landscape sizes can match: 2436 by 1125 gives about 2.165 and
    // passes, while the same screen upright gives about 0.46.
    return ratio >= 2.1 && ratio <= 2.2;
}

bool Utils::IsDiskFull(uint32_t platformErrorCode) {
    return platformErrorCode == ERROR_HANDLE_DISK_FULL || platformErrorCode == ERROR_DISK_FULL;
}

bool Utils::IsDiskFull(const Platform::FileStatus& status) {
    return status.error == Platform::FileError::DiskFull;
}

// The returned span points into `buffer` or `whole`, so it is valid only while the caller keeps
// that vector alive and unchanged. When `buffer` is used, the span covers its full size, not just
// the bytes that came from the file.
std::optional<std::span<const uint8_t>> Utils::File_ReadAllBytes(const std::filesystem::path& path,
                                                                 std::vector<uint8_t>& buffer,
                                                                 std::vector<uint8_t>& whole) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    auto read = static_cast<size_t>(in.gcount());
    // A file shorter than the buffer sets the end and fail flags but not bad(), so it is not
    // mistaken for a read error.
    if (in.bad()) {
        return std::nullopt;
    }
    // A full buffer alone does not show whether the file ended there, so one more byte is peeked
    // at. A file of exactly the buffer's size stays in `buffer`.
    if (read == buffer.size() && in.peek() != std::ifstream::traits_type::eof()) {
        // Longer than the buffer: a fresh array with the whole file.
        auto bytes = Platform::ReadWholeFile(path);
        if (!bytes) {
            return std::nullopt;
        }
        whole.assign(bytes->begin(), bytes->end());
        return std::span<const uint8_t>(whole);
    }
    // Clears what an earlier read may have left behind the new data: 10 bytes read into a buffer
    // of 16 leave the last 6 as zeros.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(read), buffer.end(), uint8_t{0});
    return std::span<const uint8_t>(buffer);
}

}  // namespace Orvanta::Helpers
