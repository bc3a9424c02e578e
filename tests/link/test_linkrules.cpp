// The transaction's rules without a line: settings numbers, read plan, completion, the wait.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "link/linkrules.h"

using namespace linkrules;

// The six settings strings are, in order, Ethernet attempts and delay, quick-mode attempts and
// delay, then general attempts and delay: with s, Ethernet reads 10 and 40, quick serial 6 and 7,
// general serial 100 and 3. Bad numbers fall back to 32 attempts and 250 ms. On Ethernet a bad
// attempts value also discards a good delay (40 becomes 250), while on general serial a bad
// attempts value still keeps the delay of 3.
TEST(LinkRules, ReadPlanByLinkAndMode) {
    ReadSettings s{"10", "40", "6", "7", "100", "3"};
    const struct {
        const char* name;
        bool ethernet, quick;
        ReadSettings settings;
        int attempts, delay;
    } cases[] = {
        {"ethernet", true, false, s, 10, 40},
        {"ethernet ignores quick mode", true, true, s, 10, 40},
        {"quick serial", false, true, s, 6, 7},
        {"general serial", false, false, s, 100, 3},
        {"ethernet, attempts not a number keeps both",
         true,
         false,
         {"x", "40", "", "", "", ""},
         32,
         250},
        {"ethernet, empty attempts keeps both", true, false, {"", "40", "", "", "", ""}, 32, 250},
        {"ethernet, delay not a number", true, false, {"10", "y", "", "", "", ""}, 10, 250},
        {"quick, delay not a number", false, true, {"", "", "6", "slow", "", ""}, 6, 250},
        {"general, attempts not a number", false, false, {"", "", "", "", "many", "3"}, 32, 3},
        {"blanks around a number", false, false, {"", "", "", "", " 12 ", "0"}, 12, 0},
    };
    // Quick mode only matters on serial; on Ethernet the quick fields are never read.
    for (const auto& c : cases) {
        ReadPlan p = ChooseReadPlan(c.ethernet, c.quick, c.settings);
        EXPECT_EQ(p.attempts, c.attempts) << c.name;
        EXPECT_EQ(p.delayMs, c.delay) << c.name;
    }
}

// In normal mode a reply ends with "]" or with a NUL byte as its last byte, and CR LF means
// nothing. In loader mode an LF ends it, and so does a CR that has at least one byte after it,
// while "]" does not. An empty reply is never complete.
TEST(LinkRules, ReplyCompletion) {
    const struct {
        std::string reply;
        bool loader, complete;
    } cases[] = {
        {" [R0A!?z 0096 0016 M]", false, true},
        {std::string("abc\0", 4), false, true},
        {"abc", false, false},
        {"OK\r\n", false, false},
        {"OK\r\n", true, true},
        {"OK\r", false, false},
        {"\n", true, true},  // a lone LF
        {"x", true, false},
        {"\r", true, false},     // CR needs a byte after it
        {"OK\rx", true, true},   // CR before the last byte
        {"done]", true, false},  // "]" means nothing to the loader
        {"", false, false},
    };
    // The length is passed explicitly, so the trailing NUL in the second case counts as a byte of
    // the reply.
    for (const auto& c : cases)
        EXPECT_EQ(ReplyComplete(c.reply.data(), int(c.reply.size()), c.loader), c.complete)
            << "[" << c.reply << "] loader " << c.loader;
}

// The third argument is how many new bytes the read brought. With three attempts, 100 reads that
// each add one byte stay More. The empty reads then count one, two, three even with a data read
// between the first and second, and the third gives TimedOut.
TEST(LinkRules, OnlyEmptyReadsCountAndTheNoticeComesAtTheEighth) {
    // Data on every read for far longer than the attempts allow: never a time-out. Empty reads
    // add up over the whole wait, whatever came between them.
    const std::string x(200, 'x');
    // The buffer is all 'x', so no prefix of it is ever complete, and it is longer than the 101
    // bytes used.
    ReplyWait steady(3, false);
    int length = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(steady.AfterRead(x.data(), ++length, 1), ReplyWait::More) << i;
    EXPECT_EQ(steady.AfterRead(x.data(), length, 0), ReplyWait::More);
    EXPECT_EQ(steady.AfterRead(x.data(), ++length, 1), ReplyWait::More);
    EXPECT_EQ(steady.AfterRead(x.data(), length, 0), ReplyWait::More);
    EXPECT_EQ(steady.AfterRead(x.data(), length, 0), ReplyWait::TimedOut);
    // Three attempts never reach an eighth empty read, so no delay notice is raised.
    EXPECT_FALSE(steady.TakeDelayNotice());

    // Eight attempts: the notice and the time-out come with the same read.
    ReplyWait eight(8, false);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(eight.AfterRead("", 0, 0), ReplyWait::More);
        EXPECT_FALSE(eight.TakeDelayNotice());
    }
    // The eighth empty read both exhausts eight attempts and raises the notice.
    EXPECT_EQ(eight.AfterRead("", 0, 0), ReplyWait::TimedOut);
    EXPECT_TRUE(eight.TakeDelayNotice());

    // Seven attempts time out before any eighth empty read, so this wait never raises a notice.
    ReplyWait seven(7, false);
    int outcome = ReplyWait::More;
    for (int i = 0; i < 7; ++i) {
        outcome = seven.AfterRead("", 0, 0);
        EXPECT_FALSE(seven.TakeDelayNotice());
    }
    EXPECT_EQ(outcome, ReplyWait::TimedOut);

    // Nineteen empty reads with twenty attempts pass the eighth read once, and taking the notice
    // after every read still counts it only once.
    ReplyWait longer(20, false);
    int notices = 0;
    for (int i = 0; i < 19; ++i) {
        longer.AfterRead("", 0, 0);
        notices += longer.TakeDelayNotice();
    }
    EXPECT_EQ(notices, 1);
}

// A reply one byte short of ReplyBufferSize minus one can still grow. Once it reaches that length
// with no end, the wait gives up even with attempts left, and the same length ending in "]" is
// accepted as complete.
TEST(LinkRules, AFullBufferWithoutEndIsATimeOut) {
    std::string full(ReplyBufferSize - 1, 'x');
    ReplyWait w(32, false);
    EXPECT_EQ(w.AfterRead(full.data(), int(full.size()) - 1, 100), ReplyWait::More);
    EXPECT_EQ(w.AfterRead(full.data(), int(full.size()), 1), ReplyWait::TimedOut);
    full.back() = ']';
    ReplyWait ends(32, false);
    EXPECT_EQ(ends.AfterRead(full.data(), int(full.size()), 1), ReplyWait::Complete);
}

// Four writers each post 200 messages at once. The reader checks that every message arrives
// unbroken and that each writer's messages come in posting order, 800 in all.
TEST(LinkRules, MailboxKeepsEveryMessageWholeAndInOrder) {
    ThreadMailbox box;
    // Writer w's message i: "w<w>:<i>" and 30 x.
    const auto message = [](int w, int i) {
        return std::string("w")
            .append(std::to_string(w))
            .append(":")
            .append(std::to_string(i))
            .append(30, 'x');
    };
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&box, &message, w] {
            for (int i = 0; i < 200; ++i) box.Post(message(w, i));
        });
    // All writers are joined before reading, so Take's empty result means the box is drained, not
    // that a writer is still behind.
    for (auto& t : writers) t.join();
    std::vector<int> next(4, 0);
    int total = 0;
    while (auto m = box.Take()) {
        // Writer numbers are 0 to 3, a single digit, so the character after 'w' identifies the
        // writer.
        int w = (*m)[1] - '0';
        EXPECT_EQ(*m, message(w, next[size_t(w)]++));
        ++total;
    }
    EXPECT_EQ(total, 800);

    box.Post(std::string(1500, 'a') + "tail");
    auto cut = box.Take();
    ASSERT_TRUE(cut);
    // The posted text is 1500 'a' then "tail". Getting back only 'a's shows an over-long message
    // is cut at ThreadMessageMax bytes, which must then be at most 1500.
    EXPECT_EQ(*cut, std::string(ThreadMessageMax, 'a'));
}

// TextToNumber trims blanks but refuses inner spaces, hex prefixes, a lone sign and empty text.
// TextToInt clamps an out-of-range value to the int maximum instead of using its fallback.
TEST(LinkRules, SettingsNumbers) {
    EXPECT_EQ(TextToNumber("42"), 42);
    EXPECT_EQ(TextToNumber(" -3 "), -3);
    EXPECT_FALSE(TextToNumber(""));
    EXPECT_FALSE(TextToNumber("4 2"));
    EXPECT_FALSE(TextToNumber("0x10"));
    EXPECT_FALSE(TextToNumber("-"));
    EXPECT_EQ(TextToInt("99999999999", 0), 2147483647);
}

TEST(LinkRules, SettingsAreBoundedBeforeAnyArithmetic) {
    const std::string huge = "9223372036854776", big = "2147483647", low = "-99999999999";
    ReadPlan p = ChooseReadPlan(false, false, {"", "", "", "", huge, huge});
    // An over-long number is clamped to each cap, not turned into the fallback.
    EXPECT_EQ(p.attempts, MaxReadAttempts);
    EXPECT_EQ(p.delayMs, MaxDelayMs);
    p = ChooseReadPlan(true, false, {low, low, "", "", "", ""});
    EXPECT_EQ(p.attempts, 0);
    EXPECT_EQ(p.delayMs, 0);
    // The eighth-empty-read notice subtracts from the attempts: no overflow at the bottom.
    ReplyWait wait(p.attempts, false);
    // Zero attempts means even the first empty read times out.
    EXPECT_EQ(wait.AfterRead("", 0, 0), ReplyWait::TimedOut);
    EXPECT_EQ(DelayMs(huge), MaxDelayMs);
    EXPECT_EQ(DelayMs(low), 0);
    EXPECT_FALSE(DelayMs("soon"));
    // EthernetTimeoutSecs clamps at its cap even for the int maximum, keeps 0 as given, and uses
    // its fallback (3 here) only for empty text.
    EXPECT_EQ(EthernetTimeoutSecs(huge, 3), MaxEthernetTimeoutSecs);
    EXPECT_EQ(EthernetTimeoutSecs(big, 3), MaxEthernetTimeoutSecs);
    EXPECT_EQ(EthernetTimeoutSecs("0", 3), 0);
    EXPECT_EQ(EthernetTimeoutSecs("", 3), 3);
}
