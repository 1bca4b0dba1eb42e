#pragma once
// The desktop review's question, asked with the message box: "RATE_US_TITLE" and "RATE_US_TEXT" with the
// localized yes and no. While the dictionary lacks those keys, English texts stand in. Without a message
// box in the scene the answer is no (and a warning is logged). The box holds one question at a time: a
// question that another dialog replaces before it is answered is never answered.

#include <functional>

namespace Orvanta::Services {

using RatingQuestion = std::function<void(std::function<void(bool rate)> answer)>;

RatingQuestion MessageBoxRatingQuestion();

inline constexpr const char* RATE_US_TITLE = "RATE_US_TITLE";
inline constexpr const char* RATE_US_TEXT = "RATE_US_TEXT";

}  // namespace Orvanta::Services
