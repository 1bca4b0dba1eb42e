/*
 * Lists the callers of CurrentStackTrace, up to 47 frames, with a question mark for each when no
 * symbols can be had.
 */
#include "app/StackTrace.h"

#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace Orvanta::Helpers {

std::string CurrentStackTrace() {
    void* frames[48];
    int count = backtrace(frames, 48);
    // backtrace_symbols allocates the array and its strings as one block, so one free releases
    // everything.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string out;
    // Frame 0 is this function.
    for (int i = 1; i < count; ++i) {
        out += "  at ";
        out += symbols ? symbols.get()[i] : "?";
        out += '\n';
    }
    return out;
}

}  // namespace Orvanta::Helpers
