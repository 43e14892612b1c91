/*
 * Turns received bytes into a complete reply in two steps: readHttpRequest checks the request
 * head, then httpReply renders the page found for its path. Both answerHttp forms run the steps in
 * one go, the gate-line form by wrapping its text in a page lookup. Each reply announces that the
 * connection closes, and nothing after the first head is looked at.
 */
#include "server/http_list.h"

namespace srv {
namespace {

std::string reply(int code, const char* reason, const std::string& body,
                  const std::string& contentType = "text/plain") {
  return "HTTP/1.1 " + std::to_string(code) + " " + reason + "\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

const char* reason(int code) {
  switch (code) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    default:
      return "Service Unavailable";
  }
}

bool knownVersion(const std::string& v) {
  // "HTTP 1.1" is what older clients of this list write.
  return v == "HTTP/1.0" || v == "HTTP/1.1" || v == "HTTP 1.1" || v == "HTTP 1.0";
}

}  // namespace

HttpStatus answerHttp(const std::string& received, const std::string& gateLine, std::string& response) {
  return answerHttp(
      received,
      [&gateLine](const std::string& path) -> std::optional<HttpPage> {
        if (path != kListPath) return std::nullopt;
        return HttpPage{200, "text/plain", gateLine + "\r\n"};
      },
      response);
}

HttpHead readHttpRequest(const std::string& received, HttpRequest& request, std::string& response) {
  size_t end = received.find("\r\n\r\n");
  size_t endLf = received.find("\n\n");
  if (end == std::string::npos && endLf == std::string::npos) {
    // The limit counts while no blank line has come: 2047 unfinished bytes wait for more, 2048 get
    // the 400.
    if (received.size() < kMaxHttpRequest) return HttpHead::kIncomplete;
    response = reply(400, "Bad Request", "");
    return HttpHead::kAnswered;
  }
  // A blank line was found above, so there is a newline here; a bare LF ends the line as CRLF
  // does.
  size_t lineEnd = received.find('\n');
  std::string line = received.substr(0, lineEnd);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Unsigned, so that bytes from 0x80 up pass; as negative chars they would fall below 0x20.
  for (unsigned char c : line) {
    if (c < 0x20 || c == 0x7f) {
      response = reply(400, "Bad Request", "");
      return HttpHead::kAnswered;
    }
  }
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  // In "GET /a HTTP 1.1" sp1 is 3 and sp2 is 6; the version is all that follows sp2, so its own
  // space does no harm.
  if (sp1 == 0 || sp2 == std::string::npos || sp2 == sp1 + 1 || !knownVersion(line.substr(sp2 + 1))) {
    response = reply(400, "Bad Request", "");
    return HttpHead::kAnswered;
  }
  request.method = line.substr(0, sp1);
  request.path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  if (request.method != "GET" && request.method != "HEAD") {
    response = reply(405, "Method Not Allowed", "");
    return HttpHead::kAnswered;
  }
  return HttpHead::kRequest;
}

std::string httpReply(const HttpRequest& request, const std::optional<HttpPage>& page) {
  std::string response = !page ? reply(404, "Not Found", "not found\n")
                               : reply(page->code, reason(page->code), page->body, page->contentType);
  // A HEAD reply keeps the Content-Length of the body it leaves out; the 4 keeps the blank line
  // itself.
  if (request.method == "HEAD") response = response.substr(0, response.find("\r\n\r\n") + 4);
  return response;
}

HttpStatus answerHttp(const std::string& received, const HttpPages& pages, std::string& response) {
  HttpRequest request;
  switch (readHttpRequest(received, request, response)) {
    case HttpHead::kIncomplete:
      return HttpStatus::kIncomplete;
    case HttpHead::kAnswered:
      return HttpStatus::kAnswered;
    case HttpHead::kRequest:
      break;
  }
  response = httpReply(request, pages(request.path));
  return HttpStatus::kAnswered;
}

}  // namespace srv
