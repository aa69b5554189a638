// libcurl (and the TLS, Kerberos and LDAP libraries it brings) is loaded by the first
// request, not when the process starts or a client is made. Checked in a fresh process:
// this test program run again for the child test alone, since other tests of this
// program may have sent requests already.

#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Services/HTTPClient.h"
#include "Services/LocalHTTPServer.h"

namespace {

constexpr const char* kChildVariable = "ZV_HTTP_LOAD_CHILD";

bool libcurlLoaded() {
    void* handle = ::dlopen(ZV_LIBCURL_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

TEST(HTTPClientLoad, ChildLoadsLibcurlOnTheFirstRequestOnly) {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs in the child process of LoadsLibcurlOnFirstRequest";
    ASSERT_FALSE(libcurlLoaded());
    Services::HTTPClient::Configuration configuration;
    configuration.allowInsecureHTTP = true;
    configuration.defaultTimeoutSeconds = 5;
    auto client = Services::HTTPClient::create(configuration);
    EXPECT_FALSE(libcurlLoaded());
    zvtest::LocalHTTPServer server(zvtest::ScriptedReply::json(200, R"({"ok":true})"));
    const auto response = client->getJSON(server.url());
    EXPECT_TRUE(response.hasReply()) << response.errorMessage;
    EXPECT_TRUE(libcurlLoaded());
}

TEST(HTTPClientLoad, LoadsLibcurlOnFirstRequest) {
    const std::string command = std::string(kChildVariable) + "=1 /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=HTTPClientLoad.ChildLoadsLibcurlOnTheFirstRequestOnly 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
