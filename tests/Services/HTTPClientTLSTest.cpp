// A real TLS server: the openssl command line serves a file over https with a
// certificate made for this test (trusted only through the client's CA file).
// Skipped when the openssl program is not installed.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Services/HTTPClient.h"
#include "Services/LocalHTTPServer.h"
#include "support/TestSupport.h"

// environ is the process's own environment; passing it to posix_spawnp gives the openssl child the
// same variables as the test, PATH among them, which posix_spawnp searches for a program named
// without a slash.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Services::HTTPClient;
using Services::HTTPError;
using Services::HTTPResponse;

// Named without a path so PATH finds it; when it is not installed the spawn fails, runQuietly
// returns false and SetUp skips the test instead of failing it.
constexpr char kOpenSSL[] = "openssl";
// The file that s_server's -WWW mode serves from its working folder; url() asks for it by this
// name under the root.
constexpr char kReplyFile[] = "reply.json";

// Starts `argv` in `directory` with its output discarded; 0 when it cannot be started.
pid_t spawnQuietly(const std::vector<std::string>& arguments, const std::string& directory) {
    // posix_spawnp wants a null-terminated array of mutable char pointers; these alias the strings
    // in arguments, which live until this function returns, after the spawn call.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The three opens put /dev/null behind the child's standard streams, so openssl's prompts and
    // logs stay out of the test output and it cannot wait on a terminal; the chdir makes key.pem,
    // cert.pem and reply.json resolve inside directory.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    // posix_spawnp reports failure through its return value, not errno; only 0 means pid holds a
    // started child, so any other result becomes 0, which callers read as not started.
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : 0;
}

// True only when the program started, was reaped, and exited normally with status 0; a death by
// signal or a non-zero exit gives false.
bool runQuietly(const std::vector<std::string>& arguments, const std::string& directory) {
    const pid_t pid = spawnQuietly(arguments, directory);
    if (pid == 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each probe that succeeds is a full TCP connection on the loopback, which the server counts; the
// socket is closed at once.
bool canConnect(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// Each test gets a fresh temporary folder holding a self-signed key and certificate and the reply
// file, with openssl s_server serving that folder on a free loopback port; TearDown stops the
// server and removes the folder.
class HTTPClientTLSTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = zvtest::makeTempDir("tls");
        ASSERT_FALSE(dir.empty());
        // An EC key is made in milliseconds. The certificate names 127.0.0.1 only.
        if (!runQuietly({kOpenSSL, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1", "-subj",
                         "/CN=zenvarin-test", "-addext", "subjectAltName=IP:127.0.0.1"},
                        dir)) {
            GTEST_SKIP() << "the openssl program cannot make a test certificate";
        }
        std::ofstream(fs::path(dir) / kReplyFile) << R"({"Status":"Success"})";

        // A port with no listener, as the plain client tests also use it; 0 means none was found,
        // and the server is then never started.
        port = zvtest::LocalHTTPServer::closedPort();
        ASSERT_NE(port, 0);
        // -WWW serves files of the working folder; it quits after the connections the test makes.
        server = spawnQuietly({kOpenSSL, "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port),
                               "-cert", "cert.pem", "-key", "key.pem", "-WWW", "-naccept", "4"},
                              dir);
        ASSERT_NE(server, 0);
        // Polls every 20 ms for up to 10 s, since s_server gives no other sign that it listens;
        // requests sent earlier would fail to connect instead of reaching the TLS checks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!canConnect(port)) {   // that probe is the first of the four connections
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openssl s_server did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void TearDown() override {
        if (server != 0) {
            // SIGTERM and then waitpid, so the child is reaped and no listener outlives the test
            // even when it has not used all its connections.
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        std::error_code ec;
        // The folder is kept after a failure so its certificate and key can be looked at; the
        // error_code form of remove_all does not throw.
        if (!HasFailure() && !dir.empty()) fs::remove_all(dir, ec);
    }

    std::string url(const std::string& host) const {
        return "https://" + host + ":" + std::to_string(port) + "/" + kReplyFile;
    }

    // The CA file is the self-signed certificate itself, so it is its own trust root; 5 s bounds
    // each request should the server stall.
    std::shared_ptr<HTTPClient> clientTrustingTheTestCertificate() const {
        HTTPClient::Configuration configuration;
        configuration.caFile = (fs::path(dir) / "cert.pem").string();
        configuration.defaultTimeoutSeconds = 5;
        return HTTPClient::create(configuration);
    }

    std::string dir;
    std::uint16_t port = 0;
    pid_t server = 0;
};

// Three requests, which with the start-up probe make the four connections s_server accepts:
// trusted with the right name, untrusted, and trusted with the wrong name.
TEST_F(HTTPClientTLSTest, VerifiesTheCertificateAndTheHostName) {
    const HTTPResponse trusted = clientTrustingTheTestCertificate()->getJSON(url("127.0.0.1"));
    EXPECT_EQ(trusted.error, HTTPError::None) << trusted.errorMessage;
    EXPECT_EQ(trusted.statusCode, 200);
    ASSERT_TRUE(trusted.isJSONObject());
    EXPECT_EQ((*trusted.json)["Status"], "Success");

    HTTPClient::Configuration defaults;
    defaults.defaultTimeoutSeconds = 5;
    // This client has no caFile and does not trust the self-made certificate, so the handshake
    // fails and no HTTP reply is read.
    const HTTPResponse untrusted = HTTPClient::create(defaults)->getJSON(url("127.0.0.1"));
    EXPECT_EQ(untrusted.error, HTTPError::TLSFailure) << untrusted.errorMessage;
    EXPECT_FALSE(untrusted.hasReply());

    // Trusted certificate, but it does not name "localhost".
    const HTTPResponse wrongName = clientTrustingTheTestCertificate()->getJSON(url("localhost"));
    EXPECT_EQ(wrongName.error, HTTPError::TLSFailure) << wrongName.errorMessage;
    EXPECT_FALSE(wrongName.hasReply());
}

}  // namespace
