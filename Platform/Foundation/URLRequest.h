#pragma once
// A request for a URL's contents, as a web view loads it (NSURLRequest): the address
// and how long to wait for it.

#include <string>
#include <utility>

namespace Foundation {

struct URLRequest {
    static constexpr double kDefaultTimeoutInterval = 60;

    std::string URL;
    double timeoutInterval = kDefaultTimeoutInterval;

    static URLRequest requestWithURL(std::string url) {
        URLRequest request;
        request.URL = std::move(url);
        return request;
    }
};

}  // namespace Foundation
