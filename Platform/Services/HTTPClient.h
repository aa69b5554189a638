#pragma once
// The HTTP client, on libcurl: form-encoded POSTs and GETs whose replies are read as
// JSON, sent synchronously (the calling thread blocks until the reply or the time-out)
// or asynchronously (the call returns at once).
//
// Asynchronous requests are carried out one after another on the client's own serial
// queue (label kQueueLabel), and their completions run on that same queue, never on
// the caller's stack and never on the main queue: a completion that touches the user
// interface dispatches to the main queue itself. Tests wait for them with
// Foundation::DispatchQueue::waitForGlobalQueues().
//
// Safety rules, applied to every request:
//   - only https, unless the request or the client says allowInsecureHTTP;
//   - certificates and host names are verified (a CA file or folder can be set, for a
//     test certificate);
//   - redirects are not followed unless the request asks; then only to the request's
//     own scheme, at most kMaxRedirects;
//   - a time-out on every request (kDefaultTimeoutSeconds unless set);
//   - the reply is capped at kMaxReplyBytes.
// Failures come back as a response with an error and a message, and are logged; no
// exception leaves the client. Request bodies are never logged (they may hold codes).
//
// Form encoding (application/x-www-form-urlencoded): fields in the order given,
// "name=value" joined by "&"; A-Z a-z 0-9 "-" "." "_" "~" are kept, a space becomes "+",
// every other byte of the UTF-8 text becomes "%XX" (upper-case hexadecimal).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Foundation {
class DispatchQueue;
}

namespace Services {

struct FormField {
    std::string name;
    std::string value;
};
using FormFields = std::vector<FormField>;

enum class HTTPMethod { Get, PostForm };

enum class HTTPError {
    None,
    InvalidURL,         // malformed address, or a scheme other than http/https
    InsecureRefused,    // http without allowInsecureHTTP
    ConnectionFailed,   // no server: refused, unreachable, unknown host
    TimedOut,           // no complete reply within the time-out
    TLSFailure,         // handshake failed, certificate or host name not trusted
    RedirectRefused,    // a redirect to another scheme, or too many
    ReplyTooLarge,      // more than kMaxReplyBytes
    TransferFailed,     // any other transport failure
    NotJSON,            // a reply arrived (status and body are set) but it is not JSON
};

// A short English name of the error ("not JSON", "timed out", ...).
const char* describe(HTTPError error);

struct HTTPRequest {
    std::string url;
    HTTPMethod method = HTTPMethod::PostForm;
    FormFields form;                        // the body of a PostForm
    std::optional<double> timeoutSeconds;   // the client's default when not set
    bool allowInsecureHTTP = false;         // permits an http:// address
    bool followRedirects = false;           // only to the same scheme
    bool expectJSON = true;                 // parse the reply as JSON

    static HTTPRequest postForm(std::string url, FormFields form) {
        HTTPRequest request;
        request.url = std::move(url);
        request.form = std::move(form);
        return request;
    }
    static HTTPRequest get(std::string url) {
        HTTPRequest request;
        request.url = std::move(url);
        request.method = HTTPMethod::Get;
        return request;
    }
};

struct HTTPResponse {
    HTTPError error = HTTPError::None;
    std::string errorMessage;   // empty when error is None
    long statusCode = 0;        // 0 when no reply arrived
    std::string body;
    std::string contentType;
    std::optional<nlohmann::json> json;   // the parsed reply, when it is JSON

    // A status line came back (whatever the status); the body and status are valid.
    bool hasReply() const { return statusCode != 0; }
    bool isJSON() const { return json.has_value(); }
    bool isJSONObject() const { return json.has_value() && json->is_object(); }
    // A reply arrived with status 200 (the JSON, if expected, may still be bad).
    bool isOK() const { return statusCode == 200; }
};

using HTTPCompletion = std::function<void(const HTTPResponse&)>;

class HTTPClient : public std::enable_shared_from_this<HTTPClient> {
public:
    static constexpr double kDefaultTimeoutSeconds = 15.0;
    static constexpr int kMaxRedirects = 5;
    static constexpr std::size_t kMaxReplyBytes = 4 * 1024 * 1024;
    static constexpr const char* kQueueLabel = "com.halvendor.Zenvarin.HTTPClient";
    static constexpr const char* kUserAgent = "Zenvarin/1.0";
    static constexpr const char* kFormContentType = "application/x-www-form-urlencoded";
    static constexpr const char* kJSONAccept = "application/json";

    struct Configuration {
        double defaultTimeoutSeconds = kDefaultTimeoutSeconds;
        bool allowInsecureHTTP = false;   // permits http:// for every request of this client
        std::string caFile;               // a PEM bundle of trusted certificates; empty: the system's
        std::string caPath;               // a folder of hashed certificates; empty: the system's
        std::string userAgent = kUserAgent;
    };

    static std::shared_ptr<HTTPClient> create();
    static std::shared_ptr<HTTPClient> create(Configuration configuration);

    // The process's client (default configuration unless replaced). The driver and
    // tests may replace it; nullptr puts back a default one.
    static std::shared_ptr<HTTPClient> sharedClient();
    static void setSharedClient(std::shared_ptr<HTTPClient> client);

    ~HTTPClient();
    HTTPClient(const HTTPClient&) = delete;
    HTTPClient& operator=(const HTTPClient&) = delete;

    const Configuration& configuration() const { return configuration_; }

    // Blocks the calling thread until the reply, a failure or the time-out.
    HTTPResponse send(const HTTPRequest& request);
    // Returns at once; `completion` (may be empty) later runs on the client's queue.
    void sendAsync(HTTPRequest request, HTTPCompletion completion);

    HTTPResponse postForm(const std::string& url, const FormFields& form) {
        return send(HTTPRequest::postForm(url, form));
    }
    void postFormAsync(const std::string& url, const FormFields& form, HTTPCompletion completion) {
        sendAsync(HTTPRequest::postForm(url, form), std::move(completion));
    }
    HTTPResponse getJSON(const std::string& url) { return send(HTTPRequest::get(url)); }
    void getJSONAsync(const std::string& url, HTTPCompletion completion) {
        sendAsync(HTTPRequest::get(url), std::move(completion));
    }

    // The form body for `fields`, as described above.
    static std::string formEncode(const FormFields& fields);
    static std::string percentEncode(const std::string& text);

private:
    explicit HTTPClient(Configuration configuration);

    Configuration configuration_;
    std::shared_ptr<Foundation::DispatchQueue> queue_;
};

}  // namespace Services
