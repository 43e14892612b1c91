#pragma once
// The list host's one answer: "/games/vantrell.txt" names the gate, anything else is 404.
#include <cstddef>
#include <string>

namespace srv {

inline constexpr const char* kListPath = "/games/vantrell.txt";
inline constexpr size_t kMaxHttpRequest = 2048;
inline constexpr int kHttpDeadlineSeconds = 5;

enum class HttpStatus { kIncomplete, kAnswered };

// Looks at the bytes received so far. kIncomplete while the request head has not ended
// (and is still within kMaxHttpRequest); otherwise `response` holds the whole reply:
// 200 with `gateLine` for the list, 404 for another path, 405 for another method,
// 400 for a malformed or oversized request.
HttpStatus answerHttp(const std::string& received, const std::string& gateLine, std::string& response);

}  // namespace srv
