#pragma once

namespace platform::http {
class Response;
}

namespace service {

// Answers 501 {"error": "Not implemented"} for a route whose handler is not written yet.
void AnswerNotImplemented(platform::http::Response &res);

} // namespace service
