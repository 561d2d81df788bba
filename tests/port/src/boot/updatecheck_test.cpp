// The update check through its transport seam (no network): the reply table, the switch,
// the build's empty settings, the worker thread.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "boot/updatecheck.h"
#include "boot/updatecheck_reply.h"
#include "boot/updatecheck_testhooks.h"

namespace {

// Runs the update check with a fake transport that answers from a prepared reply and records how
// it was called. A test sets the reply, runs the check directly or through its worker thread, then
// compares the log text on standard error and the tag on offer. The reply and the records are
// globals because the transport is a plain function. Standard error is captured from SetUp to
// TearDown, and reading it ends the capture, so a test that reads the log midway must start a new
// capture before it goes on.
struct FakeReply {
    long status = 200;
    std::string body;
};

FakeReply s_reply;
std::atomic<int> s_calls{0};
std::string s_url;
std::string s_accept;
char s_threadName[32];

// Stands in for the network and may run on the check's worker thread, whose name it notes for the
// test.
int fakeTransport(const char* url, const char* accept, char* body, size_t cap, size_t* len, long* status) {
    s_calls++;
    s_url = url;
    s_accept = accept;
    pthread_getname_np(pthread_self(), s_threadName, sizeof s_threadName);
    // Copies no more than cap bytes and adds no terminator, so the code under test has to go by
    // *len.
    const size_t n = s_reply.body.size() < cap ? s_reply.body.size() : cap;
    memcpy(body, s_reply.body.data(), n);
    *len = n;
    *status = s_reply.status;
    // Zero means that the request went through; an HTTP error such as 404 is reported in *status
    // alone.
    return 0;
}

class UpdateCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        updateCheckTestSetTransport(fakeTransport);
        updateCheckTestSetEndpoint("releases.test", "/latest", "application/test+json",
                                   "https://releases.test/page", nullptr);
        // The counter is global and would otherwise carry over calls from an earlier test in the
        // same process.
        s_calls = 0;
        ::testing::internal::CaptureStderr();
    }
    // Ends the capture that is still open; googletest allows one capture of standard error at a
    // time.
    void TearDown() override { log(); }
    std::string log() { return ::testing::internal::GetCapturedStderr(); }
};

TEST_F(UpdateCheck, ReplyTable) {
    const std::string noResult = "[INFO ] update check: no result (offline or unavailable)\n";
    // The line is the entire expected output, compared for equality, so an extra log line fails
    // the case too. The length limit is tested on both sides: "v1.0.0-" has 7 characters, so 24
    // more make 31, which is accepted, and 25 more make 32, which is not.
    const struct {
        const char* name;
        long status;
        std::string body;
        std::string line;
    } cases[] = {
        {"v0.7.1 is newer", 200, R"({"tag_name":"v0.7.1"})",
         "[INFO ] update check: v0.7.1 is available (running v0.7.0); https://releases.test/page\n"},
        {"v1 counts as 1.0.0", 200, R"({"id":5,"tag_name": "v1","name":"x"})",
         "[INFO ] update check: v1 is available (running v0.7.0); https://releases.test/page\n"},
        {"0.7.0 is the same", 200, R"({"tag_name":"0.7.0"})",
         "[INFO ] update check: up to date (latest 0.7.0, running v0.7.0)\n"},
        {"v0.6.9 is older", 200, R"({"tag_name":"v0.6.9"})",
         "[INFO ] update check: up to date (latest v0.6.9, running v0.7.0)\n"},
        {"0.10.0: numbers, not text", 200, R"({"tag_name":"0.10.0"})",
         "[INFO ] update check: 0.10.0 is available (running v0.7.0); https://releases.test/page\n"},
        {"no digit after the v", 200, R"({"tag_name":"vNext"})",
         "[INFO ] update check: up to date (latest vNext, running v0.7.0)\n"},
        {"a number past 32 bits does not wrap", 200, R"({"tag_name":"0.99999999999999999999"})",
         "[INFO ] update check: 0.99999999999999999999 is available (running v0.7.0); "
         "https://releases.test/page\n"},
        {"line breaks around the colon", 200, "{\"tag_name\"\r\n\t :\n \"v0.8.0\"}",
         "[INFO ] update check: v0.8.0 is available (running v0.7.0); https://releases.test/page\n"},
        {"a slash", 200, R"({"tag_name":"v1.0/x"})", noResult},
        {"31 characters", 200, "{\"tag_name\":\"v1.0.0-" + std::string(24, 'a') + "\"}",
         "[INFO ] update check: v1.0.0-" + std::string(24, 'a') +
             " is available (running v0.7.0); https://releases.test/page\n"},
        {"32 characters", 200, "{\"tag_name\":\"v1.0.0-" + std::string(25, 'a') + "\"}", noResult},
        {"status 404", 404, R"({"tag_name":"v9.0.0"})", noResult},
        {"no key", 200, R"({"name":"v9.0.0"})", noResult},
        {"key without quotes", 200, R"({tag_name:"v9.0.0"})", noResult},
        {"no colon", 200, R"({"tag_name" "v9.0.0"})", noResult},
        {"value not a string", 200, R"({"tag_name":9})", noResult},
        {"empty tag", 200, R"({"tag_name":""})", noResult},
        {"no closing quote", 200, R"({"tag_name":"v9.0.0)", noResult},
        {"empty body", 200, "", noResult},
    };
    for (const auto& c : cases) {
        s_reply = {c.status, c.body};
        // Throws away what was captured so far and starts again, so the comparison sees the output
        // of this run alone.
        log();
        ::testing::internal::CaptureStderr();
        updateCheckTestRunNow();
        EXPECT_EQ(log(), c.line) << c.name;
        ::testing::internal::CaptureStderr();
    }
    EXPECT_EQ(s_url, "https://releases.test/latest");
    EXPECT_EQ(s_accept, "application/test+json");
}

TEST_F(UpdateCheck, OnlyTheTagIsKeptAndOnlyOnceNewer) {
    EXPECT_EQ(updateCheckAvailable(), nullptr);
    s_reply = {200, R"({"tag_name":"v0.6.0"})"};
    updateCheckTestRunNow();
    EXPECT_EQ(updateCheckAvailable(), nullptr);
    // Here the quoted word first appears as a value, followed by a comma instead of a colon. The
    // search does not go on to the real key, so there is no result.
    s_reply = {200, R"({"body":"tag_name","tag_name":"v0.9.2"})"};
    updateCheckTestRunNow();
    EXPECT_EQ(updateCheckAvailable(), nullptr) << "the first \"tag_name\" must be the key";
    // The version in the text after the tag must not be picked up, although 5.0.0 is higher.
    s_reply = {200, R"({"name":"x","tag_name":"v0.9.2","body":"v5.0.0"})"};
    updateCheckTestRunNow();
    ASSERT_NE(updateCheckAvailable(), nullptr);
    EXPECT_STREQ(updateCheckAvailable(), "v0.9.2");
}

TEST_F(UpdateCheck, OffByDefaultStartsNothingAndLogsNothing) {
    updateCheckStart();
    // Gives a worker started by mistake 200 ms to reach the transport before the counter is read.
    usleep(200000);
    EXPECT_EQ(s_calls.load(), 0);
    EXPECT_EQ(log(), "");
    ::testing::internal::CaptureStderr();
}

TEST_F(UpdateCheck, OnStartsTheNamedWorker) {
    s_reply = {200, R"({"tag_name":"v0.7.1"})"};
    updateCheckTestSetEnabled(1);
    updateCheckStart();
    // The worker finishes in its own time, so this polls for up to about 5 seconds (500 times 10
    // ms) and leaves as soon as a tag is there.
    for (int i = 0; i < 500 && !updateCheckAvailable(); i++) {
        usleep(10000);
    }
    ASSERT_NE(updateCheckAvailable(), nullptr);
    EXPECT_STREQ(updateCheckAvailable(), "v0.7.1");
    EXPECT_EQ(s_calls.load(), 1);
    // Linux keeps 15 characters of a thread name, and this one is exactly that long.
    EXPECT_STREQ(s_threadName, "tamro-updateche");
}

TEST_F(UpdateCheck, EmptyBuildSettingsContactNothing) {
    const char* parts[4] = {"h", "/p", "a/b", "https://h/p"};
    for (int empty = 0; empty < 4; empty++) {
        const char* v[4];
        for (int i = 0; i < 4; i++) {
            v[i] = i == empty ? "" : parts[i];
        }
        updateCheckTestSetEndpoint(v[0], v[1], v[2], v[3], nullptr);
        // A version this high would be offered if the transport were reached, so a contact would
        // show in the log and the tag as well as in the count.
        s_reply = {200, R"({"tag_name":"v9.9.9"})"};
        log();
        ::testing::internal::CaptureStderr();
        updateCheckTestRunNow();
        EXPECT_EQ(log(), "[INFO ] update check: no result (offline or unavailable)\n") << "part " << empty;
        ::testing::internal::CaptureStderr();
    }
    EXPECT_EQ(s_calls.load(), 0);
    EXPECT_EQ(updateCheckAvailable(), nullptr);
}

TEST_F(UpdateCheck, NoReleasePageInTheBuildOpensNothing) {
    updateCheckTestSetEndpoint("", "", "", "", nullptr);
    log();
    ::testing::internal::CaptureStderr();
    // With an empty page address the call ends in a log line giving the reason.
    updateCheckOpenReleases();
    EXPECT_EQ(log(), "[INFO ] update check: could not open browser: no release page in this build\n");
    ::testing::internal::CaptureStderr();
}

TEST(UpdateCheckReply, TagGrammarStopsAtTheGivenLength) {
    // "tag_name" past the bytes handed over is not seen.
    const std::string body = R"({"tag_name":"v2"})";
    char tag[32];
    // Two bytes less cuts off the closing quote and the brace. Both are still in memory right
    // behind, so this fails if the parser reads past the length it was given.
    EXPECT_FALSE(updateCheckParseTag(body.data(), body.size() - 2, tag));
    EXPECT_TRUE(updateCheckParseTag(body.data(), body.size(), tag));
    EXPECT_STREQ(tag, "v2");
}

} // namespace
