// The named messaging centre: delivery on the main run loop, order, the checks of the
// server on each datagram (sender, token, size, shape), and its socket file.

#include "tests/AppSupport/MessagingCenterFixture.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <functional>

namespace {

using namespace centertest;
using Foundation::Array;

constexpr char kMessageOther[] = "Other";
constexpr char kItemKey[] = "Item";
constexpr char kSleepProgram[] = "/bin/sleep";
constexpr char kProcSelfFd[] = "/proc/self/fd";

// The directory iterator holds a descriptor of its own while it counts. Two counts compare
// correctly only when both are taken the same way.
std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(kProcSelfFd)) ++count;
    return count;
}

TEST_F(MessagingCenterTest, DeliversUserInfoExactlyOnTheRunLoop) {
    serve();
    // An empty value, characters outside ASCII, a 3000-character value and an empty key. Each must
    // arrive exactly as sent.
    Dictionary info{
        {kItemKey, Value("LockStatus")},
        {"empty", Value("")},
        {"unicode", Value("锁 🔒 é")},  // UTF-16 on the wire, a surrogate pair included
        {"long", Value(std::string(3000, 'x'))},
        {"", Value("an empty key")},
    };
    ASSERT_TRUE(center->sendMessageName(kMessagePing, &info));
    ASSERT_TRUE(center->sendMessageName(kMessageOther));  // nobody listens: dropped quietly
    ASSERT_TRUE(center->sendMessageName(kMessagePing));
    Dictionary none;
    // An empty dictionary must arrive as an empty dictionary, not as null.
    ASSERT_TRUE(center->sendMessageName(kMessagePing, &none));
    EXPECT_TRUE(received.empty()) << "handlers run on the run loop, never inside the send";

    drain();
    // Three Ping sends. "Other" has no handler in this test, so it never shows in received.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].name, kMessagePing);
    ASSERT_TRUE(received[0].userInfo.has_value());
    EXPECT_EQ(*received[0].userInfo, info);
    // The second Ping was sent with no dictionary at all.
    EXPECT_FALSE(received[1].userInfo.has_value()) << "no user info is a null dictionary, not an empty one";
    ASSERT_TRUE(received[2].userInfo.has_value());
    EXPECT_TRUE(received[2].userInfo->empty());
    EXPECT_TRUE(dropLines().empty());
}

TEST_F(MessagingCenterTest, KeepsTheOrderOfManyMessages) {
    serve();
    // Both names are recorded here, so every index should arrive.
    registerRecorder(kMessageOther);
    // Batches small enough for the smallest queue a kernel gives a datagram socket.
    constexpr int kBatches = 25, kBatch = 8;
    for (int b = 0; b < kBatches; ++b) {
        for (int i = 0; i < kBatch; ++i) {
            int index = b * kBatch + i;
            Dictionary info{{kIndexKey, Value(std::to_string(index))}};
            // Indexes divisible by 3 (0, 3, 6, ...) go as "Other" and the rest as Ping. Mixing the
            // names checks that order holds across handlers.
            ASSERT_TRUE(center->sendMessageName(index % 3 ? kMessagePing : kMessageOther, &info));
        }
        // Draining after each batch of 8 keeps at most 8 datagrams waiting.
        drain();
    }
    std::vector<std::int64_t> expected(kBatches * kBatch);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::int64_t>(i);
    EXPECT_EQ(receivedIndexes(), expected);
}

TEST_F(MessagingCenterTest, KeepsTheOrderWhenAnotherThreadSendsFasterThanTheLoopServes) {
    serve();
    constexpr int kCount = 300;
    std::atomic<int> failures{0};
    std::thread sender([&] {
        for (int i = 0; i < kCount; ++i)
            if (!ping(i)) ++failures;
    });
    // Serves until every send is accounted for, either delivered or failed, or until 30 seconds
    // have passed.
    Foundation::RunLoop::main().runUntil([&] { return received.size() + failures.load() >= kCount; }, 30);
    sender.join();
    // Delivers anything that arrived after runUntil's condition was met.
    drain();
    EXPECT_EQ(failures.load(), 0) << "a sender waits briefly for room while the server drains";
    std::vector<std::int64_t> expected(kCount);
    for (int i = 0; i < kCount; ++i) expected[i] = i;
    EXPECT_EQ(receivedIndexes(), expected);
}

TEST_F(MessagingCenterTest, FullQueueFailsTheSendAndTheServerCatchesUp) {
    serve();
    // Nobody serves while this thread sends: the queue fills, and then a send gives up
    // after its short time-out instead of blocking.
    int sent = 0;
    while (sent < 64 && ping(sent)) ++sent;
    // Fewer than 64 sends succeeded, which shows the queue filled and a send failed instead of
    // blocking forever.
    ASSERT_LT(sent, 64) << "the queue never filled";
    ASSERT_GT(sent, 0);
    drain();
    std::vector<std::int64_t> expected(sent);
    for (int i = 0; i < sent; ++i) expected[i] = i;
    // The sends accepted before the failure all arrive, in order, from 0 to sent-1.
    EXPECT_EQ(receivedIndexes(), expected);
    // After draining there is room again, and a new send is delivered.
    EXPECT_TRUE(ping(1000));
    drain();
    EXPECT_EQ(receivedIndexes().back(), 1000);
}

TEST_F(MessagingCenterTest, AcceptsOnlyTheSettingsAppOrTrustedExecutables) {
    const std::string self = selfExecutable();
    const std::string variable = MessagingCenter::kTrustedSendersEnvironmentVariable;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool accepted;
    };
    // The list holds an entry that does not exist next to this program, and the match still
    // succeeds. In the environment variable the paths are separated by colons, with an empty entry
    // between them.
    std::vector<Case> cases = {
        {"nothing trusted", [] {}, false},
        {"trusted by setting", [&] { center->setTrustedExecutables({"/nonexistent/tool", self}); }, true},
        {"trusted through the environment",
         [&] { ::setenv(variable.c_str(), ("/nonexistent/tool::" + self).c_str(), 1); }, true},
        {"other executables trusted only",
         [&] {
             // Only /bin/sleep's resolved path and a missing tool are trusted, so this program is
             // refused.
             center->setTrustedExecutables({realPathOf(kSleepProgram)});
             ::setenv(variable.c_str(), "/nonexistent/tool", 1);
         },
         false},
        {"the settings app's executable (a link to this program)",
         [&] {
             std::filesystem::create_directories(Foundation::Paths::settingsAppBundlePath());
             // The settings app's executable is a link to this program, so a sender is accepted as
             // the settings app once its path resolves to that link's target.
             std::filesystem::create_symlink(self, MessagingCenter::settingsAppExecutablePath());
         },
         true},
    };
    // The capture sink keeps lines for the whole test, so the number of drop lines expected grows
    // with each refused case.
    std::size_t drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        c.arrange();
        // The server is restarted for each case because the trust settings, the environment
        // variable included, are taken when it starts.
        ASSERT_TRUE(center->runServerOnCurrentThread());
        ::unsetenv(variable.c_str());  // read when the server starts
        ASSERT_TRUE(ping(7));
        drain();
        EXPECT_EQ(received.size(), c.accepted ? 1u : 0u);
        if (!c.accepted) ++drops;
        auto lines = dropLines(drops);
        EXPECT_EQ(lines.size(), drops);
        if (!c.accepted) {
            // The refusal names this program's resolved path.
            EXPECT_TRUE(mentions(lines, "untrusted executable " + self));
        }
        center->stopServer();
        center->setTrustedExecutables({});
        // Resets everything for the next case. Removing a link that does not exist is harmless.
        std::filesystem::remove(MessagingCenter::settingsAppExecutablePath());
    }
}

TEST_F(MessagingCenterTest, RefusesADatagramWhoseTokenIsNotTheSendersImage) {
    // This program is trusted, but the token names another image (one it had before
    // an exec, or one it guessed): refused, and the token is checked for every datagram.
    serve();
    auto token = ownExecToken();
    struct Case {
        const char* what;
        std::vector<std::uint64_t> token;
        bool accepted;
    };
    // One token moves the AT_RANDOM address by 16 and another flips bit 12 of the entry point.
    // Either change alone must be refused.
    std::vector<std::uint64_t> otherRandom = token, otherEntry = token, zero(4, 0);
    otherRandom[0] += 16;
    otherEntry[2] ^= 0x1000;
    const std::vector<Case> cases = {
        {"its own token", token, true},
        {"another random-bytes address", otherRandom, false},
        {"another entry point", otherEntry, false},
        {"no token", zero, false},
    };
    std::size_t drops = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        // Each case sends the same sequence number. Only the token differs between them.
        ASSERT_TRUE(sendRaw(centerName_, datagram(envelope(Value(kMessagePing)), 1, c.token)));
        drain();
        EXPECT_EQ(received.size(), c.accepted ? 1u : 0u);
        // An accepted datagram logs nothing, so the drop count does not change.
        if (c.accepted) continue;
        auto lines = dropLines(++drops);
        ASSERT_EQ(lines.size(), drops);
        EXPECT_TRUE(mentions(lines, "runs another program than the one that sent it")) << lines.back();
    }
}

TEST_F(MessagingCenterTest, RefusesAnotherUser) {
    // Only root can switch the child to another user.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    serve();
    Data payload = datagram(envelope(Value(kMessagePing)));
    // The parent connects first, and the child sends on the inherited socket after dropping to uid
    // 65534. The server must judge the credentials of the sender at send time.
    auto fd = connectRaw(centerName_);
    ASSERT_TRUE(fd);
    pid_t pid = ::fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        // The group id is dropped before the user id, because after giving up root the process may
        // no longer change its groups. Exit status 2 marks a failed drop.
        if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0) ::_exit(2);
        ::_exit(::send(fd.get(), payload.data(), payload.size(), MSG_NOSIGNAL) < 0 ? 1 : 0);
    }
    fd.reset();
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Exit status 0 means the child's send itself succeeded, so any refusal came from the server.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "runs as user 65534"));
}

// A binary property list built by hand, objects in order (the first is the top), with
// one-byte markers and counts, two-byte references and offsets.
class HandPlist {
public:
    // Each method appends one object and returns its index, which other objects use as a
    // reference. An ASCII string is marker 0x5n followed by its bytes.
    int ascii(const std::string& text) { return add(marker(0x50, text.size()), Data(text.begin(), text.end())); }
    // UTF-16 units are written big-endian, two bytes each, and the count is in units rather than
    // bytes.
    int utf16(const std::vector<std::uint16_t>& units) {
        Data body;
        for (auto u : units) body.push_back(static_cast<std::uint8_t>(u >> 8)), body.push_back(u & 0xff);
        return add(marker(0x60, units.size()), body);
    }
    // Marker 0x10 means an integer one byte wide.
    int integer(std::uint8_t value) { return add({0x10}, {value}); }
    int array(const std::vector<int>& refs) { return add(marker(0xA0, refs.size()), refBytes(refs)); }
    // All key references come before all value references. The count is the number of pairs.
    int dictionary(const std::vector<int>& keys, const std::vector<int>& values) {
        Data body = refBytes(keys), more = refBytes(values);
        body.insert(body.end(), more.begin(), more.end());
        return add(marker(0xD0, keys.size()), body);
    }
    // An object filled in later (for references to objects made after it).
    int reserve() { return add({}, {}); }
    // Copies the later object's bytes into the reserved slot. The original stays in the list as an
    // unreferenced duplicate and still counts toward the object total.
    void fill(int at, int made) { objects_[at] = objects_[made]; }

    // "bplist00", then the objects in index order, then a table of 2-byte big-endian offsets, then
    // a 32-byte trailer: six zero bytes, offset size, reference size, and the object count, top
    // index and table offset as 8-byte big-endian numbers. claimedObjects replaces the real count
    // in the trailer.
    Data build(int top, std::optional<std::uint64_t> claimedObjects = std::nullopt) const {
        Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::size_t> offsets;
        for (const auto& o : objects_) {
            offsets.push_back(out.size());
            out.insert(out.end(), o.begin(), o.end());
        }
        std::size_t table = out.size();
        // Offsets are two bytes wide, so all the objects together must fit in 65535 bytes.
        for (auto o : offsets) out.push_back(static_cast<std::uint8_t>(o >> 8)), out.push_back(o & 0xff);
        for (int i = 0; i < 6; ++i) out.push_back(0);
        out.push_back(2);  // offset size
        out.push_back(2);  // reference size
        auto u64 = [&](std::uint64_t v) {
            for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
        };
        u64(claimedObjects.value_or(objects_.size()));
        u64(static_cast<std::uint64_t>(top));
        u64(table);
        return out;
    }

private:
    static Data marker(std::uint8_t type, std::size_t count) {
        // A count below 15 sits in the marker's low four bits. Otherwise those bits are 0xF and a
        // two-byte integer object follows. For example, 17 entries become D0|0F, 0x11, 0x00, 0x11.
        if (count < 15) return {static_cast<std::uint8_t>(type | count)};
        return {static_cast<std::uint8_t>(type | 0x0F), 0x11, static_cast<std::uint8_t>(count >> 8),
                static_cast<std::uint8_t>(count & 0xff)};
    }
    static Data refBytes(const std::vector<int>& refs) {
        Data out;
        for (int r : refs) out.push_back(static_cast<std::uint8_t>(r >> 8)), out.push_back(r & 0xff);
        return out;
    }
    int add(Data head, const Data& body) {
        head.insert(head.end(), body.begin(), body.end());
        objects_.push_back(std::move(head));
        return static_cast<int>(objects_.size()) - 1;
    }
    std::vector<Data> objects_;
};

// A message whose user info's entry "a" holds `value`, made by `make` after the rest.
Data handMessage(const std::function<int(HandPlist&)>& makeValue, std::optional<std::uint64_t> claimed = {}) {
    HandPlist p;
    // Reserved first so the top dictionary is object 0. The dictionaries can then refer to the
    // name, key and value objects made after them.
    int top = p.reserve(), userInfo = p.reserve();
    int nameKey = p.ascii(MessagingCenter::kMessageNameKey), infoKey = p.ascii(MessagingCenter::kMessageUserInfoKey);
    int name = p.ascii(kMessagePing), a = p.ascii("a");
    int value = makeValue(p);
    // The top dictionary's user info entry points at the reserved slot, which is filled right
    // after this.
    p.fill(top, p.dictionary({nameKey, infoKey}, {name, userInfo}));
    p.fill(userInfo, p.dictionary({a}, {value}));
    return p.build(top, claimed);
}

TEST_F(MessagingCenterTest, DropsMalformedAndOversizedMessagesInBoundedTimeAndKeepsServing) {
    serve();
    Data garbage;
    for (int i = 0; i < 300; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    Data truncated = envelope(Value(kMessagePing), Value(Dictionary{{kItemKey, Value("x")}}));
    // Cutting the last 9 bytes removes most of the trailer.
    if (truncated.size() > 9) truncated.erase(truncated.end() - 9, truncated.end());
    Data badTrailer = envelope(Value(kMessagePing));
    // The last byte is the low byte of the offset table's position. Setting it to 0xff points the
    // table outside the data.
    badTrailer[badTrailer.size() - 1] = 0xff;  // offset table outside the data
    Data badMagic = datagram(envelope(Value(kMessagePing)));
    // Only the fourth magic byte changes, so the datagram has the right length but a wrong header.
    badMagic[3] = '9';

    // Arrays nested 1200 deep: a recursive reader runs out of stack on a small one.
    auto deep = [](HandPlist& p) {
        int leaf = p.ascii("");
        // 1201 value objects plus the 8 that handMessage adds make 1209 objects, well over 64, so
        // this is refused on the object count before any nesting is walked.
        for (int i = 0; i < 1200; ++i) leaf = p.array({leaf});
        return leaf;
    };
    // Fifty levels of [x, x]: a reader that copies shared objects makes 2^50 of them.
    auto doubling = [](HandPlist& p) {
        int leaf = p.ascii("boom");
        // 51 value objects plus 8 others make 59, under 64, so reading goes on. The entry "a" then
        // fails its type check as an array, without the 2^50 copies ever being made.
        for (int i = 0; i < 50; ++i) leaf = p.array({leaf, leaf});
        return leaf;
    };
    HandPlist manyEntries;
    std::vector<int> keys, values;
    // 17 entries, one more than the user info allows.
    for (int i = 0; i < 17; ++i) keys.push_back(manyEntries.ascii("k" + std::to_string(i)));
    for (int i = 0; i < 17; ++i) values.push_back(manyEntries.ascii("v"));
    int info = manyEntries.dictionary(keys, values);
    int manyTop = manyEntries.dictionary({manyEntries.ascii(MessagingCenter::kMessageNameKey),
                                          manyEntries.ascii(MessagingCenter::kMessageUserInfoKey)},
                                         {manyEntries.ascii(kMessagePing), info});

    HandPlist repeated;
    int k = repeated.ascii("k"), v = repeated.ascii("v");
    // The same key reference appears twice in one dictionary.
    int repeatedInfo = repeated.dictionary({k, k}, {v, v});
    int repeatedTop = repeated.dictionary({repeated.ascii(MessagingCenter::kMessageNameKey),
                                           repeated.ascii(MessagingCenter::kMessageUserInfoKey)},
                                          {repeated.ascii(kMessagePing), repeatedInfo});

    struct Case {
        const char* what;
        Data bytes;  // the whole datagram
        const char* logFragment;
    };
    // Every datagram must be refused without delivery, with its own drop line whose text contains
    // the fragment. The cases cover the header, the property list's framing, the message's shape,
    // value types and sizes, and object limits.
    std::vector<Case> cases = {
        {"garbage without a header", garbage, "no message header"},
        {"empty datagram", Data{}, "no message header"},
        {"another magic", badMagic, "no message header"},
        {"a payload of garbage", datagram(garbage), "no binary property list"},
        {"no payload", datagram(Data{}), "no binary property list"},
        {"magic only", datagram(Data{'b', 'p', 'l', 'i', 's', 't', '0', '0'}), "no binary property list"},
        {"truncated binary list", datagram(truncated), "payload"},
        {"offset table out of range", datagram(badTrailer), "bad trailer"},
        {"XML property list",
         datagram(encode(Value(Dictionary{{MessagingCenter::kMessageNameKey, Value(kMessagePing)}}),
                         Foundation::PropertyList::Format::Xml)),
         "no binary property list"},
        {"an array", datagram(encode(Value(Array{Value(kMessagePing)}))), "is a array, not a dictionary"},
        {"a string", datagram(encode(Value(kMessagePing))), "is a string, not a dictionary"},
        {"no name", datagram(encode(Value(Dictionary{{MessagingCenter::kMessageUserInfoKey, Value(Dictionary{})}}))),
         "no message name"},
        {"name of wrong type", datagram(envelope(Value(12))), "message name is a integer, not a string"},
        {"empty name", datagram(envelope(Value(""))), "name is empty"},
        {"user info a string", datagram(envelope(Value(kMessagePing), Value("LockStatus"))), "not a dictionary"},
        {"user info an array", datagram(envelope(Value(kMessagePing), Value(Array{}))), "not a dictionary"},
        {"a number in the user info", datagram(envelope(Value(kMessagePing), Value(Dictionary{{kItemKey, Value(1)}}))),
         "value of \"Item\" in the user info is a integer, not a string"},
        {"a dictionary in the user info",
         datagram(envelope(Value(kMessagePing), Value(Dictionary{{kItemKey, Value(Dictionary{})}}))),
         "is a dictionary, not a string"},
        {"nested 1200 deep", datagram(handMessage(deep)), "objects, more than 64"},
        {"doubling 50 times", datagram(handMessage(doubling)), "is a array, not a string"},
        {"a reference to a missing object", datagram(handMessage([](HandPlist&) { return 999; })),
         "missing object"},
        {"more objects claimed than allowed", datagram(handMessage([](HandPlist& p) { return p.ascii("v"); },
                                                                   1'000'000'000ull)),
         "more than 64"},
        {"17 entries of user info", datagram(manyEntries.build(manyTop)), "17 entries, more than 16"},
        {"a key twice", datagram(repeated.build(repeatedTop)), "repeats the key \"k\""},
        {"a lone surrogate", datagram(handMessage([](HandPlist& p) { return p.utf16({0x41, 0xD800}); })),
         "no valid UTF-16"},
        {"eight-bit bytes in an ASCII string",
         datagram(handMessage([](HandPlist& p) { return p.ascii("caf\xc3\xa9"); })), "no ASCII string"},
        {"32 KB", datagram(envelope(Value(kMessagePing), Value(Dictionary{{kItemKey, Value(std::string(32768, 'x'))}}))),
         "more than 8192"},
    };
    // Cases are sent in order, so after case i there are i+1 drop lines in all, and the newest
    // belongs to this case.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        ASSERT_TRUE(sendRaw(centerName_, cases[i].bytes));
        drain();
        EXPECT_TRUE(received.empty());
        auto lines = dropLines(i + 1);
        ASSERT_EQ(lines.size(), i + 1);
        EXPECT_TRUE(mentions(lines, cases[i].logFragment)) << lines.back();
    }
    // The server is still serving after every refusal and still delivers a good message.
    ASSERT_TRUE(center->isServing());
    ASSERT_TRUE(ping(1));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{1});
}

// Anyone can send junk: a flood writes a bounded number of warnings, and later lines
// count the ones left out (when the window ends, and when the server stops).
TEST_F(MessagingCenterTest, AFloodOfJunkWritesBoundedWarningsAndCountsTheRest) {
    serve();
    const Data junk{'j', 'u', 'n', 'k'};
    // Sends five at a time and drains between groups, so the server's queue never fills and every
    // junk datagram is counted.
    auto flood = [&](int count) {
        // A few at a time: the server's queue holds only so many.
        for (int sent = 0; sent < count; sent += 5) {
            for (int i = 0; i < 5 && sent + i < count; ++i) ASSERT_TRUE(sendRaw(centerName_, junk));
            drain();
        }
    };
    auto countLines = [&](const std::string& fragment) {
        std::size_t n = 0;
        for (const auto& line : logLines()) n += line.find(fragment) != std::string::npos;
        return n;
    };
    flood(10000);
    // 10000 datagrams dropped, but only 50 warnings were written within the minute.
    EXPECT_EQ(dropLines(50).size(), 50u) << "at most 50 warnings a minute";
    EXPECT_EQ(countLines("not logged"), 0u) << "the count comes when the minute is over";

    Foundation::RunLoop::main().advanceBy(60);
    // When the minute ends, one line counts the rest: 10000 − 50 = 9950.
    EXPECT_EQ(countLines("Messaging centre " + centerName_ + ": 9950 more dropped message(s) not logged"), 1u);

    // A new minute: warnings again, and what is left out is told when serving stops.
    flood(55);
    // 55 more in the new minute: 50 more warnings, for 100 drop lines in all, and 5 left to count.
    EXPECT_EQ(dropLines(100).size(), 100u);
    ASSERT_TRUE(ping(1));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{1}) << "a good message still arrives";
    // Stopping the server writes the count still pending, 5, without waiting for the minute to
    // end.
    center->stopServer();
    EXPECT_EQ(countLines(": 5 more dropped message(s) not logged"), 1u);
}

TEST_F(MessagingCenterTest, IgnoresUnknownTopLevelKeysWithoutReadingThem) {
    serve();
    // A doubling bomb under a key the centre does not know: never walked.
    HandPlist p;
    int leaf = p.ascii("boom");
    // 40 levels of [x, x]. That is 41 objects for the bomb plus 4 for the name and keys, under the
    // object limit. A reader that walked it would make 2^40 copies.
    for (int i = 0; i < 40; ++i) leaf = p.array({leaf, leaf});
    int top = p.dictionary({p.ascii(MessagingCenter::kMessageNameKey), p.ascii("extra")}, {p.ascii(kMessagePing), leaf});
    ASSERT_TRUE(sendRaw(centerName_, datagram(p.build(top))));
    drain();
    ASSERT_EQ(received.size(), 1u);
    // The message carries no user info key, so the handler receives null.
    EXPECT_FALSE(received[0].userInfo.has_value());
}

TEST_F(MessagingCenterTest, ClosesDescriptorsPassedAlongAndDropsTheMessage) {
    serve();
    int pipeFds[2];
    // The pipe's two descriptors are open before the count is taken. A count that matches
    // afterwards therefore means the server kept none of the copies it received.
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    std::size_t before = openDescriptorCount();

    Data payload = datagram(envelope(Value(kMessagePing)));
    auto fd = connectRaw(centerName_);
    ASSERT_TRUE(fd);
    iovec io{payload.data(), payload.size()};
    // The union gives the control buffer the alignment cmsghdr needs.
    union {
        cmsghdr header;
        char bytes[CMSG_SPACE(sizeof(int) * 2)];
    } control{};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.bytes;
    message.msg_controllen = sizeof(control.bytes);
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    // Room for both pipe descriptors in a single SCM_RIGHTS message.
    c->cmsg_len = CMSG_LEN(sizeof(int) * 2);
    std::memcpy(CMSG_DATA(c), pipeFds, sizeof(pipeFds));
    ASSERT_EQ(::sendmsg(fd.get(), &message, MSG_NOSIGNAL), static_cast<ssize_t>(payload.size()));
    fd.reset();

    drain();
    EXPECT_TRUE(received.empty());
    auto lines = dropLines(1);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(mentions(lines, "file descriptor"));
    // The server must close descriptors it receives, as well as drop the message.
    EXPECT_EQ(openDescriptorCount(), before) << "the passed descriptors leaked into the server";
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(MessagingCenterTest, SendingWithoutAServerFailsAtOnce) {
    // With no server, the send fails at once instead of waiting.
    EXPECT_FALSE(ping(1));
    EXPECT_FALSE(std::filesystem::exists(Foundation::Paths::resolve("var/run"))) << "a send makes no folders";

    // A socket file left behind by a server that died.
    std::string path = MessagingCenter::socketPathForName(centerName_);
    {
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // runDirectory() creates the run folder. The socket is then bound through the folder's
        // descriptor, as connectRaw does.
        int folder = ::open(Foundation::Paths::runDirectory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        std::string viaFolder =
            kProcSelfFdPrefix + std::to_string(folder) + "/" + std::filesystem::path(path).filename().string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, viaFolder.data(), viaFolder.size());
        // Bound and then closed without being served: a socket file that nobody is listening on.
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(folder);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::is_socket(path));
    // Sending to the stale socket fails, because nothing is bound to receive.
    EXPECT_FALSE(ping(2));

    // A new server replaces the stale file; a second one for the same name does not
    // take over a live one.
    serve();
    MessagingCenter rival(centerName_);
    // While the first server is alive, a second centre with the same name does not start.
    EXPECT_FALSE(rival.runServerOnCurrentThread());
    // The first server keeps serving after the rival's attempt.
    EXPECT_TRUE(ping(3));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{3});
}

TEST_F(MessagingCenterTest, ARegularFileInTheWayIsLeftAlone) {
    Foundation::Paths::runDirectory();  // made
    std::string path = MessagingCenter::socketPathForName(centerName_);
    { std::ofstream(path) << "keep me"; }
    // The server will not start over a regular file at the socket path, and it does not delete
    // that file.
    EXPECT_FALSE(center->runServerOnCurrentThread());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

TEST_F(MessagingCenterTest, HandlersLiveOnlyAsLongAsTheirTargets) {
    serve();
    auto shortLived = std::make_shared<int>(1);
    auto replaced = std::make_shared<int>(2);
    std::vector<std::string> calls;
    center->registerForMessageName(kMessagePing, shortLived,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("short"); });
    center->registerForMessageName(kMessagePing, replaced,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("old"); });
    // A second registration with the same target replaces the first, so "old" never runs.
    center->registerForMessageName(kMessagePing, replaced,
                                   [&](const std::string&, const Dictionary*) { calls.push_back("new"); });
    // An empty weak_ptr registers a handler with no target, which stays registered for good.
    center->registerForMessageName(kMessagePing, std::weak_ptr<void>(),
                                   [&](const std::string&, const Dictionary*) { calls.push_back("untargeted"); });
    ASSERT_TRUE(ping(1));
    drain();
    // The fixture's recorder also runs for each Ping, so received gains one entry per ping.
    EXPECT_EQ(calls, (std::vector<std::string>{"short", "new", "untargeted"}));

    calls.clear();
    // Once its target is destroyed, the handler is no longer called.
    shortLived.reset();
    ASSERT_TRUE(ping(2));
    drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "untargeted"}));
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(MessagingCenterTest, SocketFileAndRunFolderArePrivate) {
    serve();
    std::string path = MessagingCenter::socketPathForName(centerName_);
    struct stat st {};
    ASSERT_EQ(::stat(Foundation::Paths::runDirectory().c_str(), &st), 0);
    // The run folder is accessible to its owner only.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // lstat looks at the entry itself, so this checks the socket's own mode rather than anything a
    // link might point to.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), Foundation::Paths::runDirectory());

    center->stopServer();
    EXPECT_FALSE(center->isServing());
    // Stopping the server removes its socket file.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MessagingCenterTest, ServesUnderADeviceRootTooDeepForASocketAddress) {
    std::string deep = root;
    while (deep.size() < 200) deep += "/deeper-folder";
    // A device root over 200 characters long.
    Foundation::Paths::setDeviceRoot(deep);
    // The full socket path is longer than sun_path, so the server cannot bind it as a plain path.
    ASSERT_GT(MessagingCenter::socketPathForName(centerName_).size(), sizeof(sockaddr_un::sun_path));
    serve();
    EXPECT_TRUE(std::filesystem::is_socket(MessagingCenter::socketPathForName(centerName_)));
    ASSERT_TRUE(ping(5));
    drain();
    EXPECT_EQ(receivedIndexes(), std::vector<std::int64_t>{5});
}

TEST_F(MessagingCenterTest, ServesAgainAfterTheRunLoopOrDeviceRootChanged) {
    serve();
    // The run loop is reset while the server runs, and starting again must work on the fresh loop.
    Foundation::RunLoop::main().reset();
    ASSERT_TRUE(center->runServerOnCurrentThread());
    ASSERT_TRUE(ping(1));
    drain();

    std::string oldPath = MessagingCenter::socketPathForName(centerName_);
    Foundation::Paths::setDeviceRoot(root + "/other");
    // After the device root changes, a restart serves under the new root and removes the socket
    // file under the old one.
    ASSERT_TRUE(center->runServerOnCurrentThread());
    EXPECT_FALSE(std::filesystem::exists(oldPath));
    ASSERT_TRUE(ping(2));
    drain();
    EXPECT_EQ(receivedIndexes(), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(MessagingCenterTest, SenderRefusesWhatCannotTravel) {
    serve();
    // A value of kMaxMessageBytes alone already exceeds the limit once the name and encoding are
    // added.
    Dictionary tooBig{{kItemKey, Value(std::string(MessagingCenter::kMaxMessageBytes, 'x'))}};
    Dictionary withNull{{kItemKey, Value()}};
    Dictionary withNumber{{kItemKey, Value(1)}};
    Dictionary withData{{kItemKey, Value(Data{1, 2})}};
    Dictionary tooMany;
    for (int i = 0; i < 17; ++i) tooMany.emplace("k" + std::to_string(i), Value("v"));
    // A null value, a number, raw data and a 17th entry are all refused before anything is sent.
    for (const Dictionary* info : {&tooBig, &withNull, &withNumber, &withData, &tooMany}) {
        EXPECT_FALSE(center->sendMessageName(kMessagePing, info));
    }
    EXPECT_FALSE(center->sendMessageName(""));
    drain();
    // None of the refused messages reached a handler.
    EXPECT_TRUE(received.empty());
}

TEST_F(MessagingCenterTest, OneCentrePerNameWithShortDistinctSocketNames) {
    auto a = MessagingCenter::centerNamed("com.halvendor.Zenvarin.message");
    // centerNamed returns the same centre for the same name.
    EXPECT_EQ(a, MessagingCenter::centerNamed("com.halvendor.Zenvarin.message"));
    auto b = MessagingCenter::centerNamed("com.halvendor.Zenvarin.message2");
    EXPECT_NE(a, b);
    auto fileA = std::filesystem::path(MessagingCenter::socketPathForName(a->name())).filename().string();
    auto fileB = std::filesystem::path(MessagingCenter::socketPathForName(b->name())).filename().string();
    EXPECT_NE(fileA, fileB);
    // Socket file names differ between names, and each is 20 characters long.
    EXPECT_EQ(fileA.size(), 20u);
}

}  // namespace
