/*
 * Tests AckWalk, which takes a loader's reply bytes chunk by chunk and decides whether the awaited
 * record was acknowledged, the upload completed or failed, or more bytes are needed. Each case
 * calls Await with a record number, then Feed with one or more chunks, and checks State, Pending
 * (bytes held for a line not yet ended), the notes taken and LastBrought. Other tests check
 * AckNumber on single lines, and the capacity limit on a line that never ends. The last random
 * test checks that cutting a stream into arbitrary reads reaches the same state as feeding it
 * whole.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "upload/sqackwalk.h"

using sqack::AckState;
using sqack::AckWalk;

namespace {

// One table row: the record awaited, the chunks fed in order, and the state and pending byte count
// expected after the last chunk; pendingAfter defaults to 0, so only rows that leave part of a
// line held name it.
struct WalkCase {
    const char* name;
    long awaited;
    std::vector<std::string> chunks;
    AckState expected;
    size_t pendingAfter = 0;
};

// Only the awaited number acknowledges: 4 and 50 leave record 5 waiting, as does a number too long
// for a long. An error line makes the walk Failed even if a completion follows, in the same read
// or a later one. Two rows leave bytes held: the 33 characters of "020 OK [2]", 20 spaces and
// "xyz", which have no CR LF, and the 6 bytes of "020 OK" after the awaited acknowledgement.
const WalkCase kCases[] = {
    {"one-digit ack", 5, {"020 OK [5]\r\n"}, AckState::Acknowledged},
    {"two-digit ack", 12, {"020 OK [12]\r\n"}, AckState::Acknowledged},
    {"five-digit ack", 12345, {"020 OK [12345]\r\n"}, AckState::Acknowledged},
    {"lost leading zero", 5, {"20 OK [5]\r\n"}, AckState::Acknowledged},
    {"stale acks then the awaited one",
     7,
     {"020 OK [5]\r\n020 OK [6]\r\n", "020 OK [7]\r\n"},
     AckState::Acknowledged},
    {"ack split across reads", 9, {"02", "0 OK [", "9]\r", "\n"}, AckState::Acknowledged},
    {"older ack while a newer is awaited", 5, {"020 OK [4]\r\n"}, AckState::Waiting},
    {"newer ack does not stand for the awaited one", 5, {"020 OK [50]\r\n"}, AckState::Waiting},
    {"ack number longer than a long",
     5,
     {"020 OK [99999999999999999999999995]\r\n"},
     AckState::Waiting},
    {"early completion line", 3, {"021 OK Upload complete\r\n"}, AckState::Complete},
    {"completion without its leading zero", 3, {"21 OK Upload complete\r\n"}, AckState::Complete},
    {"ack then completion in one read",
     8,
     {"020 OK [8]\r\n021 OK Upload complete\r\n"},
     AckState::Complete},
    {"error line then completion",
     4,
     {"040 ERR Checksum\r\n021 OK Upload complete\r\n"},
     AckState::Failed},
    {"error line, completion in a later read",
     4,
     {"040 ERR Checksum\r\n",
      "021 OK Upload "
      "complete\r\n"},
     AckState::Failed},
    {"no CR LF within 28 characters waits for more",
     2,
     {"020 OK [2]                    xyz"},
     AckState::Waiting,
     33},
    {"long line with its CR LF is read",
     2,
     {"020 OK [2]  and some trailing remarks here\r\n"},
     AckState::Acknowledged},
    {"empty lines carry nothing", 2, {"\r\n\r\n020 OK [2]\r\n"}, AckState::Acknowledged},
    {"a lone CR is not a line end", 2, {"020 OK [1]\r", "020 OK [2]\r\n"}, AckState::Waiting},
    {"tail after the awaited ack is kept", 2, {"020 OK [2]\r\n020 OK"}, AckState::Acknowledged, 6},
};

}  // namespace

// Each row gets a fresh walk, so nothing carries over between rows, and SCOPED_TRACE names the row
// in any failure.
TEST(AckWalk, TableOfReplies) {
    for (const WalkCase& c : kCases) {
        SCOPED_TRACE(c.name);
        AckWalk walk;
        walk.Await(c.awaited);
        for (const std::string& chunk : c.chunks) walk.Feed(chunk);
        EXPECT_EQ(walk.State(), c.expected);
        EXPECT_EQ(walk.Pending(), c.pendingAfter);
    }
}

TEST(AckWalk, NotesNameTheRepairAndTheFailedLine) {
    AckWalk walk;
    walk.Await(5);
    // The reply without its leading zero still acknowledges record 5 and leaves one note whose
    // first field is false; TakeNotes empties the list, so the next check sees only the failure
    // note.
    walk.Feed("20 OK [5]\r\n");
    EXPECT_EQ(walk.TakeNotes(),
              (std::vector<sqack::Note>{{false, " Lost leading zero repaired."}}));
    walk.Await(6);
    // A line that is neither an acknowledgement nor a completion fails the walk; FailedLine keeps
    // it without its CR LF, and the note quotes it.
    walk.Feed("NAK 6\r\n");
    EXPECT_EQ(walk.TakeNotes(), (std::vector<sqack::Note>{{true, " upload failed: NAK 6"}}));
    EXPECT_EQ(walk.FailedLine(), "NAK 6");
    // Final: a completion afterwards changes nothing and is not even read.
    walk.Await(7);
    // Feed returns the state it leaves: after Failed, neither Await nor a later completion changes
    // it, and no note is added.
    EXPECT_EQ(walk.Feed("021 OK Upload complete\r\n"), AckState::Failed);
    EXPECT_TRUE(walk.TakeNotes().empty());
}

TEST(AckWalk, FastModeWaitsForEachAwaitedRecordAndCarriesTheTail) {
    // Records 1..150 went out unanswered; their acknowledgements arrive with the one for 151.
    AckWalk walk;
    walk.Await(151);
    std::string acks;
    for (int i = 1; i <= 150; ++i) acks += "020 OK [" + std::to_string(i) + "]\r\n";
    // Each of the 150 earlier acknowledgements is stale against 151, so the walk keeps waiting
    // through all of them in one Feed.
    EXPECT_EQ(walk.Feed(acks), AckState::Waiting);
    // The reply for 151 arrives as "020 OK [15" and "1]\r\n"; the held part is joined with the
    // next chunk before the number is read.
    EXPECT_EQ(walk.Feed("020 OK [15"), AckState::Waiting);
    EXPECT_EQ(walk.Feed("1]\r\n"), AckState::Acknowledged);
    // Await after an acknowledgement puts the walk back to Waiting for the new record.
    walk.Await(152);
    EXPECT_EQ(walk.State(), AckState::Waiting);
    EXPECT_EQ(walk.Feed("020 OK [152]\r\n"), AckState::Acknowledged);
}

TEST(AckWalk, ALineThatNeverEndsFailsAtTheCapacity) {
    // With a capacity of 64, 63 bytes without a line end still wait; the 64th fails the walk with
    // a buffer overrun note and drops all pending bytes.
    AckWalk walk(64);
    walk.Await(1);
    std::string noise(63, 'z');
    EXPECT_EQ(walk.Feed(noise), AckState::Waiting);
    EXPECT_EQ(walk.Feed("z"), AckState::Failed);
    EXPECT_EQ(walk.Pending(), 0u);
    auto notes = walk.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, " Buffer overrun error.");
}

TEST(AckWalk, AckNumberReadsAnyWidth) {
    // AckNumber reads the digits between the brackets at any width; empty brackets give 0, and a
    // line without brackets gives -1.
    EXPECT_EQ(sqack::AckNumber("020 OK [7]"), 7);
    EXPECT_EQ(sqack::AckNumber("020 OK [65536]"), 65536);
    EXPECT_EQ(sqack::AckNumber("020 OK []"), 0);
    EXPECT_EQ(sqack::AckNumber("020 OK 7"), -1);
    EXPECT_EQ(sqack::AckNumber("021 OK Upload complete"), -1);
}

// Whatever the bytes and wherever a read cuts them, the walk keeps within its capacity, reaches
// the same decision as when the replies come whole, and always returns.
TEST(AckWalk, RandomChunksReachTheSameDecision) {
    // A fixed seed, so every run draws the same 3000 streams and a failing round can be repeated
    // by its number.
    std::mt19937 random(20261212);
    // Fragments such as "020 OK [", a lone CR or LF, NUL bytes and an overlong number let joins
    // and cuts fall mid-line and form lines that no single entry holds.
    const std::vector<std::string> lines = {"020 OK [1]\r\n",
                                            "20 OK [2]\r\n",
                                            "020 OK [3]\r\n",
                                            "\r\n",
                                            "021 OK Upload complete\r\n",
                                            "21 OK Upload complete\r\n",
                                            "ERR\r\n",
                                            "020 OK [",
                                            "\r",
                                            "\n",
                                            "xyzzy",
                                            std::string("\0\0", 2),
                                            "020 OK [123456789012345678901]\r\n"};
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        int count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < count; ++i)
            stream += lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(random)];
        long awaited = std::uniform_int_distribution<long>(1, 4)(random);

        // Both walks have a capacity of 256; whole gets the stream in one Feed, cut gets pieces of
        // 1 to 40 bytes through the pointer-and-length Feed.
        AckWalk whole(256);
        whole.Await(awaited);
        whole.Feed(stream);

        AckWalk cut(256);
        cut.Await(awaited);
        size_t at = 0;
        while (at < stream.size()) {
            size_t n = std::uniform_int_distribution<size_t>(1, 40)(random);
            n = std::min(n, stream.size() - at);
            cut.Feed(stream.data() + at, n);
            // After every piece the held bytes must stay below the capacity.
            ASSERT_LT(cut.Pending(), 256u);
            at += n;
        }
        ASSERT_EQ(cut.State(), whole.State()) << "round " << round;
    }
}

// What each piece amounts to for the reply wait, and which records a line can answer: only those
// sent before its first byte was read.
TEST(AckWalk, WhatEachPieceBroughtAndWhichRecordsALineCanAnswer) {
    using sqack::Brought;
    struct Step {
        // Brought tells what one Feed amounted to: Headway for an acknowledgement newer than any
        // seen, More for part of a line, Other for stale lines, empty lines or noise.
        long await;  // 0: no new record sent before this piece
        std::string bytes;
        Brought brought;
        AckState state;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the split-acknowledgement case, the "0" was read before record 3 was awaited, so the line
    // it begins cannot answer 3 and counts as Other. In "a loader working through a block", a
    // newer acknowledgement of 3 while 5 is awaited is Headway but still Waiting, and its repeat
    // is Other. In the case one block earlier, the line begun with "020 OK [7" before 150 was
    // awaited is Other, and a later whole "76" counts as Headway yet leaves 150 waiting.
    const Case cases[] = {
        {"an old acknowledgement split in two",
         {{2, "020 OK [2]\r\n", Brought::Headway, AckState::Acknowledged},
          {3, "0", Brought::More, AckState::Waiting},
          {0, "20 OK [0002]\r\n", Brought::Other, AckState::Waiting},
          {0, "0", Brought::More, AckState::Waiting},
          {0, "20 OK [0002]\r\n0", Brought::Other, AckState::Waiting}}},
        {"digits dripping",
         {{2, "020 OK [2]\r\n", Brought::Headway, AckState::Acknowledged},
          {3, "020 OK [", Brought::More, AckState::Waiting},
          {0, "0", Brought::More, AckState::Waiting},
          {0, "0", Brought::More, AckState::Waiting},
          {0, "2]", Brought::More, AckState::Waiting},
          {0, "\r\n", Brought::Other, AckState::Waiting}}},
        {"stray line ends and noise",
         {{3, "\r\n", Brought::Other, AckState::Waiting},
          {0, "\r\n", Brought::Other, AckState::Waiting},
          {0, "zz", Brought::Other, AckState::Waiting},
          {0, "z", Brought::Other, AckState::Waiting}}},
        {"a loader working through a block",
         {{5, "020 OK [3]\r\n", Brought::Headway, AckState::Waiting},
          {0, "020 OK [3]\r\n", Brought::Other, AckState::Waiting},
          {0, "20 OK [4]\r\n020 OK [5]\r\n", Brought::Headway, AckState::Acknowledged}}},
        {"a line begun before the awaited record went out",
         {{1, "020 OK [1]\r\n0", Brought::Headway, AckState::Acknowledged},
          {2, "20 OK [2]\r\n", Brought::Other, AckState::Waiting},
          {0, "020 OK [2]\r\n", Brought::Headway, AckState::Acknowledged}}},
        {"... also one begun a block earlier",
         {{75, "020 OK [75]\r\n020 OK [7", Brought::Headway, AckState::Acknowledged},
          {150, "6]\r\n", Brought::Other, AckState::Waiting},
          {0, "020 OK [76]\r\n", Brought::Headway, AckState::Waiting}}},
        {"a line begun after the record went out, in pieces",
         {{1, "0", Brought::More, AckState::Waiting},
          {0, "20 OK [1]\r\n", Brought::Headway, AckState::Acknowledged}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AckWalk walk;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& step = c.steps[i];
            // A step whose await is 0 keeps the record already awaited.
            if (step.await > 0) walk.Await(step.await);
            EXPECT_EQ(walk.Feed(step.bytes), step.state);
            EXPECT_EQ(walk.LastBrought(), step.brought);
        }
    }
}
