/*
 * Gathers facts about the machine once, when a Device is constructed: language from the
 * environment, operating system from uname, model from firmware text, and an identifier kept in a
 * file. Each source has a fallback, so construction goes on when one is missing. The identifier is
 * read back on later starts, and is made afresh and stored only when no valid one can be read.
 */
#include "platform/Device.h"

#include <sys/random.h>
#include <sys/utsname.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <system_error>

#include "json/Log.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"

namespace Orvanta::Platform {

namespace {

std::optional<std::string> GetEnvironment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up only
    // Unset gives nullopt, while a variable set to nothing gives an empty string; the constructor
    // passes over both.
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::string Trim(std::string text) {
    // The cast matters because isspace is undefined for negative values, which bytes above 127
    // have where char is signed.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
        text.pop_back();
    }
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])) != 0) {
        ++start;
    }
    return text.substr(start);
}

std::string ReadFirmwareText(const char* path) {
    auto text = ReadWholeFile(path);
    return text ? Trim(*text) : std::string();
}

// Placeholders that firmware vendors leave in the DMI fields.
bool IsPlaceholder(const std::string& text) {
    return text.empty() || text == "To be filled by O.E.M." || text == "System Product Name" ||
           text == "Default string" || text == "None";
}

}  // namespace

std::string Device::NewIdentifier() {
    std::array<uint8_t, 16> bytes{};
    size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // An error or interruption ends the loop early, and the fallback below then takes over.
        if (n <= 0) {
            break;
        }
        filled += static_cast<size_t>(n);
    }
    if (filled < bytes.size()) {
        std::random_device device;
        // All 16 bytes are drawn again, including those getrandom had filled.
        for (auto& b : bytes) {
            b = static_cast<uint8_t>(device());
        }
    }
    // The two masks overwrite 6 of the 128 random bits. A byte 6 of 0xA7 becomes 0x47, so the
    // third group starts with 4; a byte 8 of 0xFF becomes 0xBF, so the fourth starts with 8, 9, a
    // or b.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the ones
        // IsIdentifier checks. 32 digits and 4 dashes make 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

bool Device::IsIdentifier(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // Only the shape is checked: either letter case passes, and the version and variant digits
        // are not examined.
        if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    return true;
}

std::string Device::LanguageOfLocale(std::string_view locale) {
    std::string code;
    for (char c : locale) {
        if (std::isalpha(static_cast<unsigned char>(c)) == 0) {
            break;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Only two or three leading letters count as a language. "de_DE.UTF-8" gives "de", while
    // "C.UTF-8" stops at the dot with one letter and gives "en".
    if (code.size() < 2 || code.size() > 3 || code == "c" || code == "posix") {
        return "en";
    }
    return code;
}

Device::Device(DeviceOptions options) : options_(std::move(options)) {
    auto env = options_.getEnvironment != nullptr ? options_.getEnvironment : &GetEnvironment;
    language_ = "en";
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // The first non-empty variable decides, even when it yields the default: LC_ALL=C with
        // LANG=de_DE gives "en".
        if (auto value = env(name); value && !value->empty()) {
            language_ = LanguageOfLocale(*value);
            break;
        }
    }

    struct utsname system {};
    std::string machine;
    if (::uname(&system) == 0) {
        machine = system.machine;
        operatingSystem_ = std::string(system.sysname) + " " + system.release + " " + system.machine;
    } else {
        operatingSystem_ = "Linux";
    }

    std::string vendor = ReadFirmwareText("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadFirmwareText("/sys/devices/virtual/dmi/id/product_name");
    // The product decides: a vendor name alone is not used as a model, but a product without a
    // usable vendor is.
    if (!IsPlaceholder(product)) {
        model_ = IsPlaceholder(vendor) ? product : vendor + " " + product;
    } else {
        // The machine name is empty if uname failed, leaving plain "Linux PC".
        model_ = "Linux PC" + (machine.empty() ? "" : " " + machine);
    }

    identifier_ = LoadOrCreateIdentifier();
}

std::string Device::LoadOrCreateIdentifier() const {
    const auto& folder = options_.identifierFolder;
    const auto path = folder / kIdentifierFileName;
    if (auto stored = ReadWholeFile(path)) {
        // The file is stored with a final newline, which would make the length 37 and fail the
        // check.
        std::string text = Trim(*stored);
        if (IsIdentifier(text)) {
            return text;
        }
        Log::Error("Device identifier file {} is damaged; a new identifier is made", path.string());
    }
    std::string identifier = NewIdentifier();
    std::error_code ec;
    // The error code is not examined because the write below fails and is logged if the folder is
    // still missing.
    std::filesystem::create_directories(folder, ec);
    if (auto status = WriteFileAtomically(path, identifier + "\n"); !status.Ok()) {
        Log::Error("Device identifier cannot be stored: {}", status.message);
    }
    // Returned even if storing failed; the next start then finds no such file and makes a
    // different identifier.
    return identifier;
}

}  // namespace Orvanta::Platform
