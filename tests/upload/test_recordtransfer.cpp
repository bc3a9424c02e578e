// The record transfer's state machine, fed by a fake loader: which records wait for a reply, how
// acknowledgements, completion and error lines end it, and how empty reads time it out.
#include <gtest/gtest.h>

#include <algorithm>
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

    std::vector<int> sent;
    std::vector<std::string> messages;
    int maxAhead = 0;  // most records sent but not yet handled by the loader
    int emptyReads = 0;

    RecordTransfer Run() {
        if (!answer) answer = [this](int i) { return i == plan.lastIndex ? Complete : Ack(i + 1); };
        RecordTransfer t(plan);
        std::deque<int> line;
        std::string input;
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
                t.Sent(ok);
            } else {
                if (perRead > 0) handle(perRead);
                const size_t n = chunk ? std::min(chunk, input.size()) : input.size();
                if (n == 0) ++emptyReads;
                t.Received(input.data(), n);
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
TEST(RecordTransfer, FastSenderStaysWithinOneBlockOfASlowLoader) {
    for (size_t chunk : {size_t(0), size_t(1), size_t(5)}) {
        FakeLoader f;
        f.plan = {599, true, 75, 32, false};
        f.perRead = 1;
        f.chunk = chunk;
        RecordTransfer t = f.Run();
        EXPECT_TRUE(t.Succeeded()) << chunk;
        EXPECT_EQ(int(f.sent.size()), 600);
        EXPECT_LE(f.maxAhead, 75) << chunk;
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

// Reads that bring data do not count against the attempts, and the notice comes once per reply.
TEST(RecordTransfer, DataResetsNothingButEachReplyCountsAfresh) {
    FakeLoader f;
    f.plan = {3, false, 1, 10, false};
    std::string input;
    RecordTransfer t(f.plan);
    int notices = 0;
    for (int i = 0; i <= 3; ++i) {
        ASSERT_EQ(t.Next(), RecordTransfer::Send);
        t.Sent(true);
        for (int k = 0; k < 9; ++k) t.Received("", 0);  // nine empty reads: one notice
        const std::string a = i == 3 ? Complete : Ack(i + 1);
        for (char ch : a) t.Received(&ch, 1);
        for (auto& m : t.TakeMessages())
            notices += m == "Unexpected delay in communication (t1). Please wait. ";
    }
    EXPECT_EQ(notices, 4);
    EXPECT_TRUE(t.Succeeded());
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
                                              "** DEBUGGING ** Information: S20 message:099 BAD",
                                              "** DEBUGGING ** Information: S21 message:"}));
}
