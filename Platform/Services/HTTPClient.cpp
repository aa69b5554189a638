/*
 * Sends HTTP requests through a libcurl that is loaded with dlopen on the first request and
 * resolved into a table of function pointers. send checks the loaded table, the scheme and the
 * time-out, then builds an easy handle with the safety options. It collects the reply through a
 * capped write callback and maps libcurl codes to HTTPError, and every failure leaves through
 * failure(), which logs and builds the response. sendAsync runs send on the client's serial queue
 * and keeps the client alive through shared_from_this, while a process-wide client sits behind a
 * mutex and is created lazily.
 */
#include "Platform/Services/HTTPClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <mutex>
#include <type_traits>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"

namespace Services {
namespace {

constexpr char kSchemeHTTP[] = "http";
constexpr char kSchemeHTTPS[] = "https";
constexpr char kProtocolsHTTPOrHTTPS[] = "http,https";
constexpr char kNoProxyLoopback[] = "localhost,127.0.0.1,::1";
constexpr char kAcceptHeader[] = "Accept: ";
constexpr char kContentTypeHeader[] = "Content-Type: ";
// An empty "Expect:" keeps libcurl from waiting for "100 Continue" before a large body.
constexpr char kNoExpectHeader[] = "Expect:";
constexpr char kMethodGet[] = "GET";
constexpr char kMethodPost[] = "POST";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// libcurl, loaded (dlopen) and initialised on the first request rather than linked:
// with it come TLS, Kerberos and LDAP libraries that a process which sends nothing
// should not load at start-up. Its functions keep their declared types (decltype of
// the header's declarations). Never unloaded.
struct Libcurl {
    std::string error;   // why it could not be loaded; empty when loaded
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
};

const Libcurl& libcurl() {
    // The lambda runs on the first call only, and C++ runs the initialisation of a function-local
    // static once even with concurrent callers, so dlopen and curl_global_init happen a single
    // time. After a load or lookup failure, error stays set and no pointer may be used; send tests
    // it before anything else.
    static const Libcurl library = [] {
        Libcurl library;
        // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than in
        // mid-request; RTLD_LOCAL keeps its symbols out of the process's global namespace.
        void* handle = ::dlopen(ZV_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            // dlerror can return null, and the soname then goes into the message instead.
            library.error = std::string("libcurl cannot be loaded: ") + (reason ? reason : ZV_LIBCURL_SONAME);
            ZLOG_ERROR("{}", library.error);
            return library;
        }
        // Casts the dlsym result to the member's own pointer type; only the first missing symbol
        // is named in error, and any later ones are left null without a message.
        auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
            if (!function && library.error.empty()) library.error = std::string("libcurl has no ") + name;
        };
        resolve(library.global_init, "curl_global_init");
        resolve(library.easy_strerror, "curl_easy_strerror");
        resolve(library.easy_cleanup, "curl_easy_cleanup");
        resolve(library.slist_free_all, "curl_slist_free_all");
        resolve(library.url_cleanup, "curl_url_cleanup");
        resolve(library.url_set, "curl_url_set");
        resolve(library.url_get, "curl_url_get");
        resolve(library.url, "curl_url");
        resolve(library.free, "curl_free");
        resolve(library.easy_init, "curl_easy_init");
        resolve(library.slist_append, "curl_slist_append");
        resolve(library.easy_setopt, "curl_easy_setopt");
        resolve(library.easy_perform, "curl_easy_perform");
        resolve(library.easy_getinfo, "curl_easy_getinfo");
        if (!library.error.empty()) {
            ZLOG_ERROR("{}", library.error);
            return library;
        }
        // Reached only when all 14 symbols resolved; a failed global initialisation is logged but
        // leaves error empty.
        const CURLcode code = library.global_init(CURL_GLOBAL_DEFAULT);
        if (code != CURLE_OK) ZLOG_ERROR("libcurl initialisation failed: {}", library.easy_strerror(code));
        return library;
    }();
    return library;
}

struct EasyDeleter {
    // These deleters call through the same table, and send creates handles only after checking
    // that the table loaded.
    void operator()(CURL* handle) const { libcurl().easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { libcurl().slist_free_all(list); }
};
struct URLDeleter {
    void operator()(CURLU* url) const { libcurl().url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;
using URLHandle = std::unique_ptr<CURLU, URLDeleter>;

// The lower-case scheme of an absolute address, or nothing when it cannot be parsed.
std::optional<std::string> schemeOf(const std::string& url) {
    // Any step that fails yields nothing, which send reports as InvalidURL with no detail; the
    // scheme is copied into a std::string before curl_free releases libcurl's buffer.
    URLHandle handle(libcurl().url());
    if (!handle) return std::nullopt;
    if (libcurl().url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* scheme = nullptr;
    if (libcurl().url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return std::nullopt;
    std::string result = scheme;
    libcurl().free(scheme);
    return result;
}

struct ReplySink {
    std::string body;
    // Lets errorForCode tell a write error caused by the size cap from any other write error.
    bool tooLarge = false;
};

size_t writeReply(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<ReplySink*>(context);
    const size_t bytes = size * count;
    // Example: with 4 MiB minus 10 bytes already held, a 16-byte chunk would pass the cap, so
    // nothing of it is kept and the transfer stops.
    if (sink->body.size() + bytes > HTTPClient::kMaxReplyBytes) {
        sink->tooLarge = true;
        return 0;   // makes libcurl stop with CURLE_WRITE_ERROR
    }
    sink->body.append(data, bytes);
    return bytes;
}

HTTPError errorForCode(CURLcode code, bool tooLarge) {
    switch (code) {
    case CURLE_OK:
        return HTTPError::None;
    case CURLE_URL_MALFORMAT:
        return HTTPError::InvalidURL;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HTTPError::ConnectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return HTTPError::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_USE_SSL_FAILED:
        return HTTPError::TLSFailure;
    case CURLE_UNSUPPORTED_PROTOCOL:   // the address itself was checked: a redirect
    case CURLE_TOO_MANY_REDIRECTS:
        return HTTPError::RedirectRefused;
    case CURLE_WRITE_ERROR:
        // Only a write error raised by writeReply's cap becomes ReplyTooLarge.
        return tooLarge ? HTTPError::ReplyTooLarge : HTTPError::TransferFailed;
    default:
        return HTTPError::TransferFailed;
    }
}

const char* methodName(HTTPMethod method) { return method == HTTPMethod::Get ? kMethodGet : kMethodPost; }

HTTPResponse failure(const HTTPRequest& request, HTTPError error, const std::string& detail) {
    HTTPResponse response;
    response.error = error;
    // Example: InvalidURL with detail "scheme ftp" gives "invalid address: scheme ftp"; statusCode
    // stays 0, so hasReply() is false, and only the method and address are logged, never the body.
    response.errorMessage = std::string(describe(error)) + (detail.empty() ? "" : ": " + detail);
    ZLOG_ERROR("HTTP {} {} failed: {}", methodName(request.method), request.url, response.errorMessage);
    return response;
}

// Guards gShared in sharedClient and setSharedClient.
std::mutex gSharedMutex;
// Never destroyed: a request may still be running on the client's queue at exit.
std::shared_ptr<HTTPClient>* gShared = new std::shared_ptr<HTTPClient>();

}  // namespace

const char* describe(HTTPError error) {
    switch (error) {
    case HTTPError::None: return "no error";
    case HTTPError::InvalidURL: return "invalid address";
    case HTTPError::InsecureRefused: return "plain http refused";
    case HTTPError::ConnectionFailed: return "cannot connect to the server";
    case HTTPError::TimedOut: return "timed out";
    case HTTPError::TLSFailure: return "TLS failure";
    case HTTPError::RedirectRefused: return "redirect refused";
    case HTTPError::ReplyTooLarge: return "reply too large";
    case HTTPError::TransferFailed: return "transfer failed";
    case HTTPError::NotJSON: return "not JSON";
    }
    // Reached only for a value outside the listed enumerators.
    return "unknown error";
}

std::string HTTPClient::percentEncode(const std::string& text) {
    std::string out;
    // Worst case: every byte becomes three characters.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "a b/é" becomes "a+b%2F%C3%A9", where the two UTF-8 bytes of é are each
        // encoded.
        const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                          byte == '~';
        if (keep) {
            out.push_back(c);
        } else if (byte == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHexDigits[byte >> 4]);
            out.push_back(kHexDigits[byte & 0x0F]);
        }
    }
    return out;
}

std::string HTTPClient::formEncode(const FormFields& fields) {
    std::string body;
    // Example: fields ("code", "12 3") and ("x", "") give "code=12+3&x="; no fields give an empty
    // body.
    bool first = true;
    for (const auto& field : fields) {
        if (!first) body.push_back('&');
        first = false;
        body += percentEncode(field.name);
        body.push_back('=');
        body += percentEncode(field.value);
    }
    return body;
}

HTTPClient::HTTPClient(Configuration configuration)
    : configuration_(std::move(configuration)), queue_(Foundation::DispatchQueue::createSerial(kQueueLabel)) {
    // !(x > 0) is also true for NaN, and isfinite rejects infinity, so 0, -1, NaN and infinity all
    // become 15 s.
    if (!(configuration_.defaultTimeoutSeconds > 0) || !std::isfinite(configuration_.defaultTimeoutSeconds)) {
        ZLOG_WARN("HTTP client: invalid default time-out {}, using {} s", configuration_.defaultTimeoutSeconds,
                  kDefaultTimeoutSeconds);
        configuration_.defaultTimeoutSeconds = kDefaultTimeoutSeconds;
    }
}

HTTPClient::~HTTPClient() = default;

std::shared_ptr<HTTPClient> HTTPClient::create() { return create(Configuration()); }

std::shared_ptr<HTTPClient> HTTPClient::create(Configuration configuration) {
    // Uses new because the constructor is private; ownership by a shared_ptr is what
    // shared_from_this in sendAsync needs.
    return std::shared_ptr<HTTPClient>(new HTTPClient(std::move(configuration)));
}

std::shared_ptr<HTTPClient> HTTPClient::sharedClient() {
    std::lock_guard lock(gSharedMutex);
    // On the first call, or after setSharedClient(nullptr), a default client is made here under
    // the lock, so concurrent callers get the same one.
    if (!*gShared) *gShared = create();
    return *gShared;
}

void HTTPClient::setSharedClient(std::shared_ptr<HTTPClient> client) {
    std::lock_guard lock(gSharedMutex);
    *gShared = std::move(client);
}

HTTPResponse HTTPClient::send(const HTTPRequest& request) {
    try {
        // The load result is checked before any libcurl pointer is touched.
        if (const std::string& unloaded = libcurl().error; !unloaded.empty()) {
            return failure(request, HTTPError::TransferFailed, unloaded);
        }
        const auto scheme = schemeOf(request.url);
        if (!scheme || (*scheme != kSchemeHTTP && *scheme != kSchemeHTTPS)) {
            return failure(request, HTTPError::InvalidURL, scheme ? "scheme " + *scheme : std::string());
        }
        // Either the request's flag or the client's lets plain http through.
        const bool insecureAllowed = request.allowInsecureHTTP || configuration_.allowInsecureHTTP;
        if (*scheme == kSchemeHTTP && !insecureAllowed) return failure(request, HTTPError::InsecureRefused, {});

        // The request's own time-out wins; an invalid one falls back to the client's default,
        // which the constructor has already made valid.
        double timeout = request.timeoutSeconds.value_or(configuration_.defaultTimeoutSeconds);
        if (!(timeout > 0) || !std::isfinite(timeout)) {
            ZLOG_WARN("HTTP {} {}: invalid time-out {}, using {} s", methodName(request.method), request.url,
                      timeout, configuration_.defaultTimeoutSeconds);
            timeout = configuration_.defaultTimeoutSeconds;
        }
        // Example: 2.5 s gives 2500 ms, while 0.0004 s rounds to 0 and is raised to 1 ms, because
        // 0 would mean no time-out to libcurl.
        const long timeoutMs = std::max(1L, std::lround(timeout * 1000.0));

        EasyHandle handle(libcurl().easy_init());
        if (!handle) return failure(request, HTTPError::TransferFailed, "no libcurl handle");
        CURL* curl = handle.get();

        // libcurl writes its message here during perform; the zero start means an empty first byte
        // shows that nothing was written.
        char errorBuffer[CURL_ERROR_SIZE] = {};
        ReplySink sink;
        HeaderList headers;
        // curl_slist_append returns the list's head, or null on failure. Releasing before reset
        // stops reset from freeing the list that grown still heads, and on failure the old list is
        // kept and the line dropped.
        auto appendHeader = [&headers](const std::string& line) {
            curl_slist* grown = libcurl().slist_append(headers.get(), line.c_str());
            if (grown) {
                (void)headers.release();
                headers.reset(grown);
            }
        };
        appendHeader(std::string(kAcceptHeader) + kJSONAccept);
        appendHeader(kNoExpectHeader);

        std::string body;
        libcurl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        libcurl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        // Stops libcurl from using signals for time-outs, since send runs on queue threads as well
        // as callers'.
        libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        libcurl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
        libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        // Repeats the scheme rule inside libcurl, and redirects may use only the request's own
        // scheme: an https address redirected to http stops with CURLE_UNSUPPORTED_PROTOCOL,
        // reported as RedirectRefused.
        libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, insecureAllowed ? kProtocolsHTTPOrHTTPS : kSchemeHTTPS);
        libcurl().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme->c_str());
        libcurl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
        libcurl().easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate's name to match the host.
        libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!configuration_.caFile.empty()) libcurl().easy_setopt(curl, CURLOPT_CAINFO, configuration_.caFile.c_str());
        if (!configuration_.caPath.empty()) libcurl().easy_setopt(curl, CURLOPT_CAPATH, configuration_.caPath.c_str());
        // Loopback addresses are reached directly even when a proxy is configured.
        libcurl().easy_setopt(curl, CURLOPT_NOPROXY, kNoProxyLoopback);
        libcurl().easy_setopt(curl, CURLOPT_USERAGENT, configuration_.userAgent.c_str());
        libcurl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeReply);
        libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        if (request.method == HTTPMethod::PostForm) {
            body = formEncode(request.form);
            appendHeader(std::string(kContentTypeHeader) + kFormContentType);
            libcurl().easy_setopt(curl, CURLOPT_POST, 1L);
            libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            libcurl().easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        } else {
            libcurl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        }
        libcurl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

        const auto started = std::chrono::steady_clock::now();
        const CURLcode code = libcurl().easy_perform(curl);
        const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started).count();
        if (code != CURLE_OK) {
            // libcurl's own message is more specific than the generic text for the code, so it is
            // used when present.
            const std::string detail = errorBuffer[0] ? errorBuffer : libcurl().easy_strerror(code);
            return failure(request, errorForCode(code, sink.tooLarge), detail);
        }

        HTTPResponse response;
        libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.statusCode);
        char* contentType = nullptr;
        if (libcurl().easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType) {
            response.contentType = contentType;
        }
        response.body = std::move(sink.body);
        ZLOG_DEBUG("HTTP {} {}: status {}, {} bytes in {} ms", methodName(request.method), request.url,
                   response.statusCode, response.body.size(), elapsedMs);
        if (response.statusCode == 0) {   // libcurl finished without a status line
            return failure(request, HTTPError::TransferFailed, "no status in the reply");
        }
        if (request.expectJSON) {
            // Parses without exceptions, and a bad body gives a discarded value. The NotJSON
            // response still carries the status, body and content type, while json stays empty.
            nlohmann::json parsed = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
            if (parsed.is_discarded()) {
                response.error = HTTPError::NotJSON;
                response.errorMessage = std::string(describe(HTTPError::NotJSON)) + ": reply of " +
                                        std::to_string(response.body.size()) + " bytes with status " +
                                        std::to_string(response.statusCode);
                ZLOG_WARN("HTTP {} {}: {}", methodName(request.method), request.url, response.errorMessage);
            } else {
                response.json = std::move(parsed);
            }
        }
        return response;
    } catch (const std::exception& e) {
        // Any exception, from string growth or elsewhere, becomes TransferFailed, so none leaves
        // send.
        return failure(request, HTTPError::TransferFailed, e.what());
    } catch (...) {
        return failure(request, HTTPError::TransferFailed, {});
    }
}

void HTTPClient::sendAsync(HTTPRequest request, HTTPCompletion completion) {
    // shared_from_this keeps the client alive until the queued block runs, even if the caller
    // drops its pointer; the request is moved in, so the caller's copy need not outlive this call.
    queue_->async([self = shared_from_this(), request = std::move(request),
                   completion = std::move(completion)] {
        HTTPResponse response = self->send(request);
        // With an empty completion the request is still sent, and its result is dropped after send
        // has logged any failure.
        if (!completion) return;
        // Exceptions from the completion are logged and swallowed here rather than passed to the
        // queue.
        try {
            completion(response);
        } catch (const std::exception& e) {
            ZLOG_ERROR("HTTP completion for {} threw: {}", request.url, e.what());
        } catch (...) {
            ZLOG_ERROR("HTTP completion for {} threw an unknown exception", request.url);
        }
    });
}

}  // namespace Services
