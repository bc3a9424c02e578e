// The record transfer's state machine, fed by a fake loader: which records wait for a reply, how
// acknowledgements, completion and error lines end it, and how empty reads time it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "upload/recordtransfer.h"

using transfer::LoaderLine;
using transfer::Plan;
using transfer::RecordTransfer;

namespace {

std::string Ack(int number, bool zero = true) {
    return std::string(zero ? "0" : "") + "20 OK [" + std::to_string(number) + "]\r\n";
}
const std::string Complete = "021 OK Upload complete\r\n";

// A loader that takes records from the line at its own pace: `perRead` records are handled
// before each read of the sender (0: as soon as they arrive). Each handled record's answer comes
// from `answer` (default: its acknowledgement, the completion line for the last).
struct FakeLoader {
    Plan plan;
    int perRead = 0;
    size_t chunk = 0;  // bytes per read, 0: all that waits
    std::function<std::string(int index)> answer;
    bool failSendAt = false;
    int failIndex = -1;
    int readMs = 0;  // the transfer's clock moves on this much with every read

    std::vector<int> sent;
    std::vector<std::string> messages;
    int maxAhead = 0;  // most records sent but not yet handled by the loader
    int emptyReads = 0;

    RecordTransfer Run() {
        if (!answer) answer = [this](int i) { return i == plan.lastIndex ? Complete : Ack(i + 1); };
        RecordTransfer t(plan);
        std::deque<int> line;
        std::string input;
        int64_t now = 0;
        auto handle = [&](int n) {
            for (int k = 0; k < n && !line.empty(); ++k) {
                input += answer(line.front());
                line.pop_front();
            }
        };
        for (int guard = 0; t.Next() != RecordTransfer::Finished && guard < 10000000; ++guard) {
            if (t.Next() == RecordTransfer::Send) {
                const int i = t.Record();
                const bool ok = i != failIndex;
                if (ok) {
                    sent.push_back(i);
                    line.push_back(i);
                }
                maxAhead = std::max(maxAhead, int(line.size()));
                if (perRead == 0) handle(int(line.size()));
                t.Sent(ok, now);
            } else {
                if (perRead > 0) handle(perRead);
                const size_t n = chunk ? std::min(chunk, input.size()) : input.size();
                if (n == 0) ++emptyReads;
                now += readMs;
                t.Received(input.data(), n, now);
                input.erase(0, n);
            }
            for (auto& m : t.TakeMessages()) messages.push_back(m);
        }
        for (auto& m : t.TakeMessages()) messages.push_back(m);
        return t;
    }
    int Count(const std::string& text) const {
        return int(std::count(messages.begin(), messages.end(), text));
    }
};

}  // namespace

TEST(RecordTransfer, LoaderLines) {
    struct Case {
        std::string line;
        LoaderLine::Kind kind;
        long long number;
    };
    const Case cases[] = {
        {"020 OK [1]", LoaderLine::Acknowledged, 1},
        {"20 OK [7]", LoaderLine::Acknowledged, 7},  // lost its leading zero
        {"020 OK [65536]", LoaderLine::Acknowledged, 65536},
        {"020 OK [123456789]", LoaderLine::Acknowledged, 123456789},
        {"021 OK Upload complete", LoaderLine::UploadComplete, -1},
        {"21 OK Upload complete", LoaderLine::UploadComplete, -1},
        {"020 OK []", LoaderLine::Other, -1},
        {"020 OK [12a]", LoaderLine::Other, -1},
        {"030 ERR Checksum [4]", LoaderLine::Other, -1},
        {"OK", LoaderLine::Short, -1},
        {"OK 1", LoaderLine::Short, -1},
        {"OK 12", LoaderLine::Other, -1},
    };
    for (const Case& c : cases) {
        const LoaderLine l = transfer::ReadLoaderLine(c.line);
        EXPECT_EQ(l.kind, c.kind) << c.line;
        EXPECT_EQ(l.number, c.number) << c.line;
    }
}

TEST(RecordTransfer, WhichRecordsAwaitAReply) {
    struct Case {
        Plan plan;
        std::vector<int> awaited;
    };
    const Case cases[] = {
        {{2, true, 75, 32, false}, {0, 1, 2}},  // three records: all among the last four
        {{200, true, 75, 32, false}, {0, 75, 150, 197, 198, 199, 200}},
        {{4, false, 75, 32, false}, {0, 1, 2, 3, 4}},
        {{3, true, 0, 32, false}, {0, 1, 2, 3}},  // a block length below 1 counts as 1
    };
    for (const Case& c : cases) {
        RecordTransfer t(c.plan);
        std::vector<int> awaited;
        for (int i = 0; i <= c.plan.lastIndex; ++i)
            if (t.AwaitsReply(i)) awaited.push_back(i);
        EXPECT_EQ(awaited, c.awaited) << c.plan.lastIndex;
    }
}

TEST(RecordTransfer, EndsOnTheLoadersVerdict) {
    struct Case {
        const char* name;
        Plan plan;
        std::function<std::string(int)> answer;
        bool succeeded;
        int recordsSent;
    };
    const Case cases[] = {
        {"every record acknowledged", {9, false, 1, 32, false}, nullptr, true, 10},
        {"fast, every record acknowledged", {299, true, 75, 32, false}, nullptr, true, 300},
        {"acknowledgements without the leading zero",
         {9, false, 1, 32, false},
         [](int i) { return i == 9 ? "21 OK Upload complete\r\n" : Ack(i + 1, false); },
         true,
         10},
        {"completion in the middle ends at once",
         {9, false, 1, 32, false},
         [](int i) { return i == 4 ? Complete : Ack(i + 1); },
         true,
         5},
        {"an error line fails; the completion after it does not count",
         {9, false, 1, 32, false},
         [](int i) { return i == 3 ? "042 ERR Checksum\r\n" + Complete : Ack(i + 1); },
         false,
         4},
        {"fast: an error among unawaited records fails at the next awaited one",
         {299, true, 75, 32, false},
         [](int i) {
             return i == 80    ? std::string("042 ERR Checksum\r\n")
                    : i == 299 ? Complete
                               : Ack(i + 1);
         },
         false,
         151},
        {"every record sent but no completion line",
         {9, false, 1, 32, false},
         [](int i) { return Ack(i + 1); },
         false,
         10},
        {"CR alone and LF alone end lines too",
         {3, false, 1, 32, false},
         [](int i) {
             return i == 3 ? "021 OK Upload complete\n"
                           : "020 OK [" + std::to_string(i + 1) + "]\r";
         },
         true,
         4},
    };
    for (const Case& c : cases) {
        FakeLoader f;
        f.plan = c.plan;
        f.answer = c.answer;
        RecordTransfer t = f.Run();
        EXPECT_EQ(t.Succeeded(), c.succeeded) << c.name;
        EXPECT_EQ(int(f.sent.size()), c.recordsSent) << c.name;
        EXPECT_EQ(t.LinePosition(), c.recordsSent) << c.name;
        EXPECT_EQ(f.Count(c.succeeded ? "Hex transfer successful." : "Hex transfer unsuccessful."),
                  1)
            << c.name;
    }
}

// The largest module: acknowledgement numbers of five digits are read like any other.
TEST(RecordTransfer, FullSizeModuleWithWideNumbers) {
    for (bool fast : {false, true}) {
        FakeLoader f;
        f.plan = {65535, fast, 75, 32, false};
        RecordTransfer t = f.Run();
        EXPECT_TRUE(t.Succeeded()) << fast;
        EXPECT_EQ(t.LinePosition(), 65536);
    }
}

// A loader slower than the line: the sender waits at each awaited record for that record's own
// acknowledgement, so it is never more than one block ahead, and the replies may arrive split.
// The loader working through the block is progress: its acknowledgements, one per read, spend no
// attempts (split replies do; the attempts are not what the split cases are about).
TEST(RecordTransfer, FastSenderStaysWithinOneBlockOfASlowLoader) {
    struct Case {
        size_t chunk;
        int attempts;
    };
    for (const Case c : {Case{0, 32}, Case{1, 1 << 20}, Case{5, 1 << 20}}) {
        FakeLoader f;
        f.plan = {599, true, 75, c.attempts, false};
        f.perRead = 1;
        f.chunk = c.chunk;
        RecordTransfer t = f.Run();
        EXPECT_TRUE(t.Succeeded()) << c.chunk;
        EXPECT_EQ(int(f.sent.size()), 600);
        EXPECT_LE(f.maxAhead, 75) << c.chunk;
    }
}

// Stale acknowledgements still waiting after the last record are passed over: the completion
// line behind them decides.
TEST(RecordTransfer, StaleAcknowledgementsAfterTheLastRecord) {
    FakeLoader f;
    f.plan = {9, true, 75, 32, false};
    // The loader answers each record twice over: the earlier ones arrive late.
    f.answer = [](int i) { return i == 9 ? Ack(7) + Ack(8) + Ack(9) + Complete : Ack(i + 1); };
    RecordTransfer t = f.Run();
    EXPECT_TRUE(t.Succeeded());
}

TEST(RecordTransfer, EmptyReadsNoticeAndTimeOut) {
    struct Case {
        int attempts;
        int notices;
        int emptyReads;
    };
    // The notice comes with the eighth empty read; with eight attempts the time-out follows at
    // once, and below eight there is no notice.
    const Case cases[] = {{32, 1, 32}, {8, 1, 8}, {7, 0, 7}, {1, 0, 1}};
    for (const Case& c : cases) {
        FakeLoader f;
        f.plan = {3, false, 1, c.attempts, false};
        f.answer = [](int i) { return i == 0 ? Ack(1) : std::string(); };
        RecordTransfer t = f.Run();
        EXPECT_FALSE(t.Succeeded());
        EXPECT_EQ(f.sent, std::vector<int>({0, 1}));
        EXPECT_EQ(f.emptyReads, c.emptyReads) << c.attempts;
        EXPECT_EQ(f.Count("Unexpected delay in communication (t1). Please wait. "), c.notices)
            << c.attempts;
        EXPECT_EQ(f.Count("GetData timed-out."), 1);
    }
}

// The attempts and the notice start afresh for each awaited reply.
TEST(RecordTransfer, EachReplyCountsItsAttemptsAfresh) {
    RecordTransfer t({3, false, 1, 10, false});
    int notices = 0;
    for (int i = 0; i <= 3; ++i) {
        ASSERT_EQ(t.Next(), RecordTransfer::Send);
        t.Sent(true);
        for (int k = 0; k < 9; ++k) t.Received("", 0);  // nine empty reads: one notice
        const std::string a = i == 3 ? Complete : Ack(i + 1);
        t.Received(a.data(), a.size());
        for (auto& m : t.TakeMessages())
            notices += m == "Unexpected delay in communication (t1). Please wait. ";
    }
    EXPECT_EQ(notices, 4);
    EXPECT_TRUE(t.Succeeded());
}

// A loader that keeps talking without answering the awaited record: every read that decides
// nothing spends an attempt, whatever it brought.
TEST(RecordTransfer, ChatteringLoaderRunsOutOfAttempts) {
    const struct {
        std::string noise;
        int reads;  // before the time-out: 32 attempts, and reads that were no wait
    } chatter[] = {
        {Ack(1) + Ack(2), 32},  // stale acknowledgements, again and again
        {"OK\r\n", 32},         // short replies
        {"\r\n", 32},           // bare line ends
        // The awaited acknowledgement begun (no wait: the reply is on its way), then never
        // finished.
        {"020 OK [3", 33},
        {std::string(1, ' '), 32},
    };
    for (const auto& [noise, expectedReads] : chatter) {
        SCOPED_TRACE(noise);
        RecordTransfer t({5, false, 1, 32, false});
        for (int i = 0; i < 2; ++i) {
            t.Sent(true);
            const std::string a = Ack(i + 1);
            t.Received(a.data(), a.size());
        }
        t.Sent(true);  // record 2 waits for "020 OK [3]"
        int reads = 0;
        std::vector<std::string> messages;
        for (; t.Next() == RecordTransfer::Read && reads < 1000; ++reads) {
            t.Received(noise.data(), noise.size());
            for (auto& m : t.TakeMessages()) messages.push_back(m);
        }
        EXPECT_EQ(reads, expectedReads);
        EXPECT_FALSE(t.Succeeded());
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "GetData timed-out."), 1);
        EXPECT_EQ(std::count(messages.begin(), messages.end(),
                             "Unexpected delay in communication (t1). Please wait. "),
                  1);
    }
}

// A reply that arrives a byte at a time (a serial-to-network converter passing each character
// on) is still coming: its pieces spend no attempts, however few there are.
TEST(RecordTransfer, AReplyArrivingByteByByteSpendsNoAttempts) {
    for (const std::string& reply : {Ack(1) + "021 OK Upload complete\r\n",
                                     std::string("20 OK [1]\r\n21 OK Upload complete\r\n")}) {
        SCOPED_TRACE(reply);
        RecordTransfer t({0, false, 1, 2, false});
        t.Sent(true);
        for (char c : reply) t.Received(&c, 1);
        EXPECT_TRUE(t.Succeeded());
    }
}

// One record's wait stays within what the read settings allow a silent display (32 x 250 ms)
// plus one line's time (250 ms), whatever the loader drips out meanwhile: here one byte every
// 240 ms, so that every read finds something. A read is never longer than the wait has left.
TEST(RecordTransfer, DrippingLoaderIsGivenUpWithinTheReadSettings) {
    const int64_t silent = 32 * 250, line = 250;
    const struct {
        const char* name;
        std::string drip;  // sent over and over
    } cases[] = {
        {"an old acknowledgement", Ack(1)},
        {"an old acknowledgement without its zero", Ack(1, false)},
        {"the awaited acknowledgement, its number never ending", "020 OK [" + std::string(60, '3')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plan plan{5, false, 1, 32, false};
        plan.readDelayMs = 250;
        plan.lineTimeMs = int(line);
        RecordTransfer t(plan);
        t.Sent(true, 0);
        const std::string a = Ack(1);
        t.Received(a.data(), a.size(), 100);
        const int64_t start = 1000;
        t.Sent(true, start);  // record 1 waits for "020 OK [2]"
        int64_t now = start;
        std::vector<std::string> messages;
        for (size_t k = 0; t.Next() == RecordTransfer::Read && now < start + 200000; ++k) {
            // A read waits no longer than the wait has left.
            now += std::min<int64_t>(240, t.WaitLeftMs(now));
            t.Received(&c.drip[k % c.drip.size()], 1, now);
            for (auto& m : t.TakeMessages()) messages.push_back(m);
        }
        EXPECT_FALSE(t.Succeeded());
        EXPECT_LE(now - start, silent + line);
        EXPECT_GT(now - start, silent);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "GetData timed-out."), 1);
    }
}

// A loader working through a fast upload's block more slowly than the read settings allow one
// reply, its lines arriving in pieces: each acknowledgement newer than all before starts the
// wait afresh.
TEST(RecordTransfer, EachNewerAcknowledgementStartsTheWaitAfresh) {
    FakeLoader f;
    f.plan = {299, true, 75, 32, false};
    f.plan.readDelayMs = 250;
    f.plan.lineTimeMs = 250;
    f.perRead = 1;
    f.chunk = 5;
    f.readMs = 240;  // a block of 75 takes about 45 s
    RecordTransfer t = f.Run();
    EXPECT_TRUE(t.Succeeded());
    EXPECT_EQ(f.Count("GetData timed-out."), 0);
}

// What a long chatter leaves is bounded: the texts show the reply's tail, ending in the line
// that decided.
TEST(RecordTransfer, LongChatterKeepsOnlyTheRepliesTail) {
    RecordTransfer t({5, false, 1, 1 << 20, true});
    t.Sent(true);
    std::string noise;
    while (noise.size() < 4096) noise += "OK\r\n";
    for (int k = 0; k < 2000; ++k) t.Received(noise.data(), noise.size());  // 8 MB
    const std::string bad = "042 ERR Checksum\r\n";
    t.Received(bad.data(), bad.size());
    EXPECT_FALSE(t.Succeeded());
    const std::string prefix = "** DEBUGGING ** Thread I/O Reply: ";
    int shown = 0;
    for (const std::string& m : t.TakeMessages()) {
        if (m.rfind(prefix, 0) != 0) continue;
        ++shown;
        EXPECT_LE(m.size(), prefix.size() + 1024);
        EXPECT_EQ(m.substr(m.size() - bad.size()), bad);
    }
    EXPECT_EQ(shown, 1);
}

// Lines read together with the one that moved the transfer on are examined at once; none of
// them, and no line begun before a record went out, acknowledges that record.
TEST(RecordTransfer, LinesAlreadyReadAreExaminedAtOnce) {
    struct Case {
        const char* name;
        std::function<std::string(int)> answer;
        bool succeeded;
        int recordsSent;
    };
    const Case cases[] = {
        {"a completion line behind an acknowledgement ends it at once",
         [](int i) { return i == 4  ? Ack(5) + Complete
                            : i < 4 ? Ack(i + 1)
                                    : std::string(); },
         true, 5},
        {"an error line behind an acknowledgement fails before the next record",
         [](int i) { return i == 4 ? Ack(5) + "042 ERR Checksum\r\n" : Ack(i + 1); }, false, 5},
        {"an acknowledgement read before its record went out",
         [](int i) {
             return i == 3 ? Ack(4) + Ack(5) : i == 4 ? std::string("OK\r\n") : Ack(i + 1);
         },
         false, 5},
        {"an acknowledgement begun before its record went out",
         [](int i) {
             return i == 3 ? Ack(4) + "020 OK [" : i == 4 ? std::string("5]\r\n") : Ack(i + 1);
         },
         false, 5},
    };
    for (const Case& c : cases) {
        FakeLoader f;
        f.plan = {9, false, 1, 32, false};
        f.answer = c.answer;
        RecordTransfer t = f.Run();
        EXPECT_EQ(t.Succeeded(), c.succeeded) << c.name;
        EXPECT_EQ(int(f.sent.size()), c.recordsSent) << c.name;
    }
}

TEST(RecordTransfer, ShortRepliesArePassedOver) {
    FakeLoader f;
    f.plan = {2, false, 1, 32, false};
    f.answer = [](int i) { return "OK\r\n" + (i == 2 ? Complete : Ack(i + 1)); };
    EXPECT_TRUE(f.Run().Succeeded());
}

TEST(RecordTransfer, FailedWritesAndReadsEndTheTransfer) {
    FakeLoader f;
    f.plan = {9, true, 75, 32, false};
    f.failIndex = 5;
    RecordTransfer t = f.Run();
    EXPECT_FALSE(t.Succeeded());
    EXPECT_EQ(t.LinePosition(), 5);
    EXPECT_EQ(f.sent.size(), 5u);

    RecordTransfer r({3, false, 1, 32, false});
    r.Sent(true);
    r.ReadFailed();
    EXPECT_EQ(r.Next(), RecordTransfer::Finished);
    EXPECT_FALSE(r.Succeeded());

    RecordTransfer c({3, false, 1, 32, false});
    c.Cancel();
    EXPECT_EQ(c.Next(), RecordTransfer::Finished);
    EXPECT_FALSE(c.Succeeded());

    RecordTransfer empty({-1, false, 1, 32, false});
    EXPECT_EQ(empty.Next(), RecordTransfer::Finished);
    EXPECT_FALSE(empty.Succeeded());

    // A "reply" that never ends its line is not a loader reply.
    RecordTransfer g({3, false, 1, 32, false});
    g.Sent(true);
    const std::string noise(5000, 'x');
    g.Received(noise.data(), noise.size());
    EXPECT_EQ(g.Next(), RecordTransfer::Finished);
    EXPECT_FALSE(g.Succeeded());
}

TEST(RecordTransfer, DebuggingTexts) {
    FakeLoader f;
    f.plan = {2, false, 1, 32, true};
    f.answer = [](int i) { return i == 1 ? std::string("099 BAD\r\n") : Ack(i + 1); };
    RecordTransfer t = f.Run();
    EXPECT_FALSE(t.Succeeded());
    EXPECT_EQ(f.messages.front(), "** DEBUGGING **  HEXlineCount: 2");
    EXPECT_EQ(f.messages[1], "** DEBUGGING **  ignoreLineCount: 1");
    EXPECT_EQ(f.Count("** DEBUGGING ** SendCommand reply wanted."), 2);
    EXPECT_EQ(f.Count("** DEBUGGING ** Thread I/O Reply: 099 BAD\r\n"), 1);
    EXPECT_EQ(f.Count("Invalid loader reply during upload:"), 1);
    const std::vector<std::string> tail(f.messages.end() - 3, f.messages.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Hex transfer unsuccessful.",
                                              "** DEBUGGING ** Information: S20 message:",
                                              "** DEBUGGING ** Information: S21 message:"}));
}

// The S20 text is the reply from six characters before its "[" on; the S21 text its last 23
// characters.
TEST(RecordTransfer, DebuggingReplyTexts) {
    struct Case {
        int number;  // the record the reply answers (1-based)
        std::string reply;
        std::string s20;
        std::string s21;
    };
    const Case cases[] = {
        {1, "020 OK [1]\r\n", "20 OK [1]\r\n", ""},
        {1, "20 OK [1]\r\n", "20 OK [1]\r\n", ""},
        {1, "OKOK\r\nOKOK\r\n020 OK [1]\r\n", "20 OK [1]\r\n", "KOK\r\nOKOK\r\n020 OK [1]\r\n"},
        {1, "020 OK [1]\r\n020 OK [2", "20 OK [1]\r\n", ""},  // what follows is not this reply
        {1234, "020 OK [1234]\r\n", "20 OK [1234]\r\n", ""},
        {12345, "020 OK [12345]\r\n", "20 OK [12345]\r\n", ""},
        {2, "022 ERR Record refused [2]\r\n", "fused [2]\r\n", "RR Record refused [2]\r\n"},
        {2, "021 OK Upload complete\r\n", "", "21 OK Upload complete\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        RecordTransfer t({c.number + 1, false, 1, 32, true});
        for (int i = 1; i < c.number; ++i) {
            t.Sent(true);
            const std::string a = Ack(i);
            t.Received(a.data(), a.size());
        }
        t.TakeMessages();
        t.Sent(true);
        t.Received(c.reply.data(), c.reply.size());
        std::vector<std::string> s20, s21;
        for (const std::string& m : t.TakeMessages()) {
            const std::string p20 = "** DEBUGGING ** Information: S20 message:";
            const std::string p21 = "** DEBUGGING ** Information: S21 message:";
            if (m.rfind(p20, 0) == 0) s20.push_back(m.substr(p20.size()));
            if (m.rfind(p21, 0) == 0) s21.push_back(m.substr(p21.size()));
        }
        ASSERT_FALSE(s20.empty());
        EXPECT_EQ(s20.front(), c.s20);
        EXPECT_EQ(s21.front(), c.s21);
    }
}
