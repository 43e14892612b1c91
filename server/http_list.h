#pragma once
// The HTTP port's answers: "/games/vantrell.txt" names the gate; the server adds its own pages
// (metrics, health); anything else is 404.
#include <cstddef>
#include <functional>
#include <optional>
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

struct HttpPage {
  int code = 200;  // 200, 400, 404 or 503
  std::string contentType = "text/plain";
  std::string body;
};
// The page of a path as requested (a query included), or nothing for 404.
using HttpPages = std::function<std::optional<HttpPage>(const std::string& path)>;
// As above, with the pages the caller serves.
HttpStatus answerHttp(const std::string& received, const HttpPages& pages, std::string& response);

// The same in two steps, for a page that is answered later: the request head, once whole
// (kAnswered with `response` set when it is malformed or not a GET or HEAD), then the reply.
struct HttpRequest {
  std::string method;
  std::string path;
};
enum class HttpHead { kIncomplete, kAnswered, kRequest };
HttpHead readHttpRequest(const std::string& received, HttpRequest& request, std::string& response);
std::string httpReply(const HttpRequest& request, const std::optional<HttpPage>& page);

}  // namespace srv
