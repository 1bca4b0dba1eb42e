/*
 * Turns an AdFormat into a fixed text for messages; a value outside the enumeration gives
 * "Unknown".
 */
#include "platform/ads/AdsSdk.h"

namespace Orvanta::Platform::Ads {

const char* FormatName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "Banner";
        case AdFormat::Interstitial:
            return "Interstitial";
        case AdFormat::Rewarded:
            return "Rewarded";
    }
    return "Unknown";
}

}  // namespace Orvanta::Platform::Ads
