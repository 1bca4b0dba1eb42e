#pragma once
// The current call stack as text, one frame a line, for error logs and reports.

#include <string>

namespace Orvanta::Helpers {

std::string CurrentStackTrace();

}  // namespace Orvanta::Helpers
