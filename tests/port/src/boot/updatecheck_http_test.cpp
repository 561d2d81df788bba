// The update check's HTTPS request through the system's libcurl, against servers on
// 127.0.0.1 only: a TLS server made with openssl (its certificate trusted or not), a
// redirect to plain HTTP, a reply larger than the buffer, and a plain HTTP server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "boot/updatecheck.h"
#include "boot/updatecheck_http.h"
#include "boot/updatecheck_testhooks.h"
#include "process.h"
#include "tempdir.h"

// Drives the update check's real HTTPS request against small servers on this machine. The fixture
// writes a complete HTTP reply to a file in a temporary folder, openssl s_server sends that file
// back over TLS, and the test judges the status and body that come out of the request. Server and
// test share that folder, so a reply file has to exist before the request that names it. A second,
// plain TCP listener records whether anything was sent to it unencrypted. The environment declared
// here is handed on to the spawned server.
extern char** environ;

namespace {

// Largest body a request here may return, 262143 bytes; the fixture's buffer is one byte longer
// than this.
constexpr size_t kCap = 0x3FFFF;

// A listening socket on 127.0.0.1 with a port the system chose.
int listenLocal(int* port) {
    // Close-on-exec keeps this descriptor out of the openssl child, which would otherwise inherit
    // it.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is still 0, which makes bind pick a free one; getsockname then reads
    // back the port chosen. Any failure closes the socket and returns -1, leaving *port untouched.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Opens a connection and drops it at once without sending anything; success means that something
// is listening on the port.
bool canConnect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

// Accepts connections for a while and keeps the first bytes of each.
class PlainListener {
  public:
    PlainListener() {
        fd_ = listenLocal(&port_);
        // The thread starts after listenLocal has filled in the descriptor and the port, so
        // neither changes while it runs.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 50 ms timeout lets the loop look at stop_ again even when nobody connects; a
                // blocking accept would hang the join in the destructor.
                if (poll(&p, 1, 50) <= 0) {
                    continue;
                }
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) {
                    continue;
                }
                // Counted before any byte is read, so a client that connects and stays silent
                // still shows up in accepted().
                accepted_++;
                pollfd q{c, POLLIN, 0};
                char buf[16] = {};
                // Waits up to two seconds for the client to speak. The bytes are stored before the
                // connection is closed, so a client that was waiting for that close finds them
                // recorded.
                if (poll(&q, 1, 2000) > 0) {
                    const ssize_t n = read(c, buf, sizeof buf);
                    std::lock_guard<std::mutex> hold(lock_);
                    if (n > 0 && first_.empty()) {
                        first_.assign(buf, static_cast<size_t>(n));
                    }
                }
                close(c);
            }
        });
    }
    ~PlainListener() {
        stop_ = true;
        // Joined before the descriptor is closed, because the thread polls and accepts on it until
        // it ends.
        thread_.join();
        close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }
    std::string first() const {
        std::lock_guard<std::mutex> hold(lock_);
        return first_;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    mutable std::mutex lock_;
    std::string first_;
    std::thread thread_;
};

// openssl s_server on 127.0.0.1 serving whole HTTP responses from files in `dir`.
class LocalTlsServer {
  public:
    explicit LocalTlsServer(const tst::TempDir& dir) {
        const std::string key = dir.file("key.pem");
        cert_ = dir.file("cert.pem");
        auto r = tst::runProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                  "-keyout", key, "-out", cert_, "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"});
        if (r.exitCode != 0) {
            // Leaves pid_ at -1, so up() is false and SetUp stops the test.
            return;
        }
        // s_server is told a fixed port, so a short-lived listener first finds a free number and
        // gives it up again.
        const int probe = listenLocal(&port_);
        close(probe);
        const std::string accept = "127.0.0.1:" + std::to_string(port_);
        // Under timeout(1): the server goes away on its own even when this test is killed.
        std::vector<std::string> args = {"/usr/bin/timeout",
                                         "120",
                                         "/usr/bin/openssl",
                                         "s_server",
                                         "-accept",
                                         accept,
                                         "-cert",
                                         cert_,
                                         "-key",
                                         key,
                                         "-HTTP",
                                         "-quiet"};
        std::vector<char*> argv;
        for (auto& a : args) {
            // These pointers refer to the strings in args, which must stay unchanged until
            // posix_spawn has returned.
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // With -HTTP the server looks up the requested path in its working folder, so "/latest"
        // sends the file "latest" from dir exactly as written, headers included.
        posix_spawn_file_actions_addchdir_np(&fa, dir.path().c_str());
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        // Waits until the port accepts connections, at most about 5 seconds (100 tries, 50 ms
        // apart), and not at all when the spawn failed.
        for (int i = 0; i < 100 && pid_ > 0 && !canConnect(port_); i++) {
            usleep(50000);
        }
    }
    ~LocalTlsServer() {
        if (pid_ > 0) {
            // The child is timeout, which passes the signal on to openssl; waitpid then reaps it
            // so that no zombie is left.
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return pid_ > 0 && canConnect(port_); }
    std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& cert() const { return cert_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string cert_;
};

// Builds the whole reply, since the server adds no headers of its own. The head is the bare status
// line without its line break, and Content-Length is taken from the body.
std::string response(const std::string& head, const std::string& body) {
    return head + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class UpdateCheckHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        // Nothing may go through a proxy: every address here is this machine's.
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(v);
        }
        // libcurl reads "*" as every host, which also rules out a proxy variable not cleared
        // above.
        setenv("NO_PROXY", "*", 1);
        server = std::make_unique<LocalTlsServer>(dir);
        ASSERT_TRUE(server->up()) << "openssl s_server did not start";
    }
    // Returns the HTTP status, or -1 when the request itself failed, so a 404 and a refused
    // connection stay apart. A null ca adds no certificate to trust.
    long get(const std::string& path, const char* ca, std::string* bodyOut = nullptr, int* rc = nullptr) {
        // Static because a quarter of a megabyte is a lot for the stack; each call overwrites it,
        // so callers receive a copy of the first len bytes.
        static char body[kCap + 1];
        size_t len = 0;
        long status = 0;
        const int r = updateCheckHttpGet((server->base() + path).c_str(), "application/test+json", ca, body,
                                         kCap, &len, &status);
        if (rc) {
            *rc = r;
        }
        if (bodyOut) {
            bodyOut->assign(body, len);
        }
        return r == 0 ? status : -1;
    }

    // Declared before the server, so it is destroyed after it: the server is stopped while its
    // working folder still exists.
    tst::TempDir dir;
    std::unique_ptr<LocalTlsServer> server;
};

TEST_F(UpdateCheckHttp, TrustedServerAnswersAndTheCheckFindsTheTag) {
    ASSERT_TRUE(tst::writeFile(dir.file("latest"), response("HTTP/1.0 200 OK", R"({"tag_name":"v0.7.1"})")));
    std::string body;
    EXPECT_EQ(get("/latest", server->cert().c_str(), &body), 200);
    EXPECT_EQ(body, R"({"tag_name":"v0.7.1"})");

    const std::string host = server->host(); // kept by pointer
    // The same server is now asked through the full check, with its certificate as the CA, and the
    // tag is read straight after the run.
    updateCheckTestSetEndpoint(host.c_str(), "/latest", "application/test+json", "https://page.test/",
                               server->cert().c_str());
    updateCheckTestRunNow();
    ASSERT_NE(updateCheckAvailable(), nullptr);
    EXPECT_STREQ(updateCheckAvailable(), "v0.7.1");
}

TEST_F(UpdateCheckHttp, AnUntrustedCertificateGivesNoReply) {
    ASSERT_TRUE(tst::writeFile(dir.file("latest"), response("HTTP/1.0 200 OK", R"({"tag_name":"v0.7.1"})")));
    // The reply would be good; it is the missing CA alone that sets this request apart from the
    // one that succeeds.
    EXPECT_EQ(get("/latest", nullptr), -1);
}

TEST_F(UpdateCheckHttp, RedirectsAreFollowedOverHttpsOnly) {
    PlainListener plain;
    ASSERT_TRUE(tst::writeFile(dir.file("to-plain"), "HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:" +
                                                         std::to_string(plain.port()) +
                                                         "/x\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(tst::writeFile(dir.file("to-tls"), "HTTP/1.0 302 Found\r\nLocation: " + server->base() +
                                                       "/latest\r\nContent-Length: 0\r\n\r\n"));
    ASSERT_TRUE(tst::writeFile(dir.file("latest"), response("HTTP/1.0 200 OK", R"({"tag_name":"v2"})")));
    // No connection at all may reach the plain listener. The redirect to TLS below succeeds, which
    // shows that the refusal here comes from the scheme and not from redirects being turned off.
    EXPECT_EQ(get("/to-plain", server->cert().c_str()), -1);
    EXPECT_EQ(plain.accepted(), 0) << "the plain-HTTP redirect was not followed";
    std::string body;
    EXPECT_EQ(get("/to-tls", server->cert().c_str(), &body), 200);
    EXPECT_EQ(body, R"({"tag_name":"v2"})");
}

TEST_F(UpdateCheckHttp, TheBodyIsCutAtTheBuffer) {
    // The tag starts at offset kCap, the first byte that no longer fits, so none of it may appear.
    // The cut is no error: the status is still 200.
    const std::string big = std::string(kCap, ' ') + R"({"tag_name":"v9"})";
    ASSERT_TRUE(tst::writeFile(dir.file("big"), response("HTTP/1.0 200 OK", big)));
    std::string body;
    EXPECT_EQ(get("/big", server->cert().c_str(), &body), 200);
    EXPECT_EQ(body.size(), kCap);
    EXPECT_EQ(body.find("tag_name"), std::string::npos);
}

TEST_F(UpdateCheckHttp, APlainHttpServerGetsNoPlainRequest) {
    PlainListener plain;
    static char body[64];
    size_t len = 0;
    long status = 0;
    const std::string url = "https://127.0.0.1:" + std::to_string(plain.port()) + "/latest";
    EXPECT_EQ(updateCheckHttpGet(url.c_str(), "a/b", nullptr, body, sizeof body, &len, &status), -1);
    // Looks for "GET" at the very start of the recorded bytes; a TLS handshake begins with a
    // binary record instead.
    EXPECT_EQ(plain.first().rfind("GET", 0), std::string::npos) << "only a TLS handshake was sent";
    const std::string http = "http://127.0.0.1:" + std::to_string(plain.port()) + "/latest";
    // An address that is plain HTTP from the outset is refused as well, not just a redirect to
    // one.
    EXPECT_EQ(updateCheckHttpGet(http.c_str(), "a/b", nullptr, body, sizeof body, &len, &status), -1);
}

} // namespace
