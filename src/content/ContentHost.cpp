#include "content/ContentHost.h"

#include <chrono>

#include "engine/World.h"

namespace Orvanta::Helpers {

ContentHost& Host() {
    static ContentHost host;
    return host;
}

std::chrono::system_clock::time_point Now() {
    ContentHost& host = Host();
    if (host.now) {
        return host.now();
    }
    // The wall-clock date once, then the engine clock: nothing else in the client reads the wall clock.
    static const auto anchor = std::chrono::system_clock::now() -
                               std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                   std::chrono::duration<double>(Engine::World::GetClock().UnscaledTime()));
    return anchor + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(Engine::World::GetClock().UnscaledTime()));
}

}  // namespace Orvanta::Helpers
