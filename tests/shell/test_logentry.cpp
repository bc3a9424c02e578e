/*
 * Unit tests for the pure formatting behind the logs. They cover the time stamp and file-name
 * stamp made from a DateTime under the stamp settings, and how FormatEntry turns a stamp, a
 * slash-separated type and a message into log lines. They also cover the Windows Socket error
 * lookup, and RTF escaping and document building. Most tests loop over a local table of cases and
 * tag each mismatch with that case's inputs or label, so one bad row does not hide the rest. The
 * only shared state is the fixed instant kAt and the stamp kStamp built from it.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/logentry.h"
#include "shell/rtfwriter.h"
#include "shell/socketerrors.h"

using namespace logentry;

namespace {
// 28 February 2024, 09:05:07.042: every field but the year needs its padding.
const DateTime kAt{2024, 2, 28, 9, 5, 7, 42};
// Equals what TimeStamp gives for kAt when the stamp is shown with no milliseconds and usDate set,
// as the first case below checks; the FormatEntry tests treat it only as a prefix to find at the
// start of a line.
const std::string kStamp = "<TIME>2024/28/02 09:05</TIME>";
}  // namespace

// Six of the eight flag combinations are listed; both suppressed rows show that suppress wins
// whatever the other two flags say.
TEST(LogTimeStamp, EverySettingCombination) {
    struct Case {
        bool suppress, ms, us;
        std::string want;
    };
    // usDate set gives year/day/month (2024/28/02), unset gives year/month/day (2024/02/28);
    // milliseconds appends seconds and milliseconds, so 7 s and 42 ms become ":07.042"; suppress
    // yields the empty string.
    const Case cases[] = {
        {false, false, true, "<TIME>2024/28/02 09:05</TIME>"},
        {false, false, false, "<TIME>2024/02/28 09:05</TIME>"},
        {false, true, true, "<TIME>2024/28/02 09:05:07.042</TIME>"},
        {false, true, false, "<TIME>2024/02/28 09:05:07.042</TIME>"},
        {true, true, true, ""},
        {true, false, false, ""},
    };
    for (const Case& c : cases) {
        StampOptions options;
        options.suppress = c.suppress;
        options.milliseconds = c.ms;
        options.usDate = c.us;
        // The three booleans stream as 0 or 1, so a failing row is reported as, for example,
        // "011".
        EXPECT_EQ(TimeStamp(options, kAt), c.want) << c.suppress << c.ms << c.us;
    }
    // FileStamp takes no options: it is always year, month, day, hour, minute, second, each
    // zero-padded, giving the 14 digits 2024 02 28 09 05 07 and dropping the milliseconds.
    EXPECT_EQ(FileStamp(kAt), "20240228090507");
}

// Each case feeds FormatEntry a stamp, the in-line choice, an indent depth, a type, a message and
// the open and close flags, and lists the exact lines it must return.
TEST(LogEntry, Forms) {
    struct Case {
        const char* what;
        std::string stamp;
        bool inLine;
        int indent;
        std::string type, message;
        bool open, close;
        std::vector<std::string> want;
    };
    // The cases pin these rules. The message is trimmed of surrounding blanks, tabs and line ends.
    // In-line form is one line, stamp then tag, and ignores indent and the open and close flags.
    // Block form puts the stamp before the indent tabs, indents the message one tab deeper and
    // drops tag lines when the flags are off. An empty type yields no lines. In a nested type,
    // only the innermost level carries the stamp, each outer level adds a bare opening and closing
    // line, and with the flags off only the innermost level remains.
    const Case cases[] = {
        {"in-line",
         kStamp,
         true,
         0,
         "INFORMATION",
         "Splashscreen bitmap loaded.",
         true,
         true,
         {kStamp + "<INFORMATION>Splashscreen bitmap loaded.</INFORMATION>"}},
        {"in-line ignores indent and tags",
         kStamp,
         true,
         3,
         "ERROR",
         " x ",
         false,
         false,
         {kStamp + "<ERROR>x</ERROR>"}},
        {"suppressed stamp starts with the tag",
         "",
         true,
         0,
         "ERROR",
         "x",
         true,
         true,
         {"<ERROR>x</ERROR>"}},
        {"blank message gives an empty body",
         kStamp,
         true,
         0,
         "INFORMATION",
         " \t\r\n ",
         true,
         true,
         {kStamp + "<INFORMATION></INFORMATION>"}},
        {"block comment is three lines",
         kStamp,
         false,
         0,
         "USER_COMMENT",
         "checked the sign\r\n",
         true,
         true,
         {kStamp + "<USER_COMMENT>", "\tchecked the sign", "</USER_COMMENT>"}},
        {"block with indent",
         kStamp,
         false,
         1,
         "PARSE_XML",
         "bad",
         true,
         true,
         {kStamp + "\t<PARSE_XML>", "\t\tbad", "\t</PARSE_XML>"}},
        {"block without tags", kStamp, false, 0, "PARSE_XML", "bad", false, false, {"\tbad"}},
        {"empty type appends nothing", kStamp, true, 0, "", "lost", true, true, {}},
        {"nested block",
         kStamp,
         false,
         0,
         "A/B",
         "m",
         true,
         true,
         {"<A>", kStamp + "<B>", "\tm", "</B>", "</A>"}},
        {"nested in-line",
         kStamp,
         true,
         0,
         "A/B/C",
         "m",
         true,
         true,
         {"<A>", "<B>", kStamp + "<C>m</C>", "</B>", "</A>"}},
        {"nested in-line without tags",
         kStamp,
         true,
         0,
         "A/B",
         "m",
         false,
         false,
         {kStamp + "<B>m</B>"}},
    };
    // Comparing whole vectors checks both the number and the order of lines, and the case label
    // names the one that failed.
    for (const Case& c : cases)
        EXPECT_EQ(FormatEntry(c.stamp, c.inLine, c.indent, c.type, c.message, c.open, c.close),
                  c.want)
            << c.what;
}

// Builds "L0/L1/…/L39", forty levels, to show that SplitLevels keeps only the first kMaxLevels.
TEST(LogEntry, TypeOfMoreThanSixteenLevelsIsCut) {
    std::string type = "L0";
    for (int i = 1; i < 40; ++i) type += "/L" + std::to_string(i);
    const std::vector<std::string> levels = SplitLevels(type);
    // kMaxLevels is 16, so the deepest level kept is L15 and L16 to L39 are dropped.
    ASSERT_EQ(levels.size(), kMaxLevels);
    EXPECT_EQ(levels.back(), "L15");
    // With an empty stamp and in-line form, the result is 15 bare opening lines, one in-line line
    // for L15 and 15 closing lines, 2 × 16 − 1 = 31 in all.
    const auto lines = FormatEntry("", true, 0, type, "m", true, true);
    ASSERT_EQ(lines.size(), 2 * kMaxLevels - 1);
    // Index 15 is the sixteenth line, right after the fifteen openings, so it holds the innermost
    // entry with no stamp prefix.
    EXPECT_EQ(lines[15], "<L15>m</L15>");
    EXPECT_EQ(lines.back(), "</L0>");
}

// Known codes read "Windows Socket Error: NAME - description." Unknown codes fall back to
// WSA_UNSPECIFIED with the code appended after "error:" and no full stop. This covers one beyond
// the table (12345), one in the gap between 13 and 17 (14) and a negative one (-1).
TEST(LogSocketErrors, Messages) {
    const std::pair<int, std::string> cases[] = {
        {0, "Windows Socket Error: EZERO - Unspecified error."},
        {6, "Windows Socket Error: WSA_INVALID_HANDLE - Specified event object handle is invalid."},
        {10035, "Windows Socket Error: WSAEWOULDBLOCK - Resource temporarily unavailable."},
        {10053, "Windows Socket Error: WSAECONNABORTED - Software caused connection abort."},
        {10054, "Windows Socket Error: WSAECONNRESET - Connection reset by peer."},
        {10060, "Windows Socket Error: WSAETIMEDOUT - Connection timed out."},
        {10061, "Windows Socket Error: WSAECONNREFUSED - Connection refused."},
        {10065, "Windows Socket Error: WSAEHOSTUNREACH - No route to host."},
        {10093,
         "Windows Socket Error: WSANOTINITIALISED - Successful WSAStartup not yet performed."},
        {11024, "Windows Socket Error: WSA_QOS_EUNKOWNPSOBJ - Unrecognized QoS object."},
        {12345, "Windows Socket Error: WSA_UNSPECIFIED - Unspecified Windows Socket error:12345"},
        {14, "Windows Socket Error: WSA_UNSPECIFIED - Unspecified Windows Socket error:14"},
        {-1, "Windows Socket Error: WSA_UNSPECIFIED - Unspecified Windows Socket error:-1"},
    };
    for (const auto& [code, want] : cases) EXPECT_EQ(socketerrors::Message(code), want) << code;
}

// The table's keys and names as documented, each found once; no other code is found.
TEST(LogSocketErrors, TableHasEveryRowOnceWithADescription) {
    // A std::map keeps one entry per key, so comparing it with what the scan finds checks both the
    // set of codes and the name for each.
    const std::map<int, std::string> documented = {{0, "EZERO"},
                                                   {1, "EINVFNC"},
                                                   {2, "ENOFILE"},
                                                   {3, "ENOPATH"},
                                                   {4, "EMFILE"},
                                                   {5, "EACCES"},
                                                   {6, "WSA_INVALID_HANDLE"},
                                                   {7, "ECONTR"},
                                                   {8, "WSA_NOT_ENOUGH_MEMORY"},
                                                   {9, "EINVMEM"},
                                                   {10, "EINVENV"},
                                                   {11, "EINVFMT"},
                                                   {12, "EINVACC"},
                                                   {13, "EINVDAT"},
                                                   {17, "ENOTSAM"},
                                                   {18, "ENMFILE"},
                                                   {87, "WSA_INVALID_PARAMETER"},
                                                   {995, "WSA_OPERATION_ABORTED"},
                                                   {996, "WSA_IO_INCOMPLETE"},
                                                   {997, "WSA_IO_PENDING"},
                                                   {10004, "WSAEINTR"},
                                                   {10009, "WSAEBADF"},
                                                   {10013, "WSAEACCES"},
                                                   {10014, "WSAEFAULT"},
                                                   {10022, "WSAEINVAL"},
                                                   {10024, "WSAEMFILE"},
                                                   {10035, "WSAEWOULDBLOCK"},
                                                   {10036, "WSAEINPROGRESS"},
                                                   {10037, "WSAEALREADY"},
                                                   {10038, "WSAENOTSOCK"},
                                                   {10039, "WSAEDESTADDRREQ"},
                                                   {10040, "WSAEMSGSIZE"},
                                                   {10041, "WSAEPROTOTYPE"},
                                                   {10042, "WSAENOPROTOOPT"},
                                                   {10043, "WSAEPROTONOSUPPORT"},
                                                   {10044, "WSAESOCKTNOSUPPORT"},
                                                   {10045, "WSAEOPNOTSUPP"},
                                                   {10046, "WSAEPFNOSUPPORT"},
                                                   {10047, "WSAEAFNOSUPPORT"},
                                                   {10048, "WSAEADDRINUSE"},
                                                   {10049, "WSAEADDRNOTAVAIL"},
                                                   {10050, "WSAENETDOWN"},
                                                   {10051, "WSAENETUNREACH"},
                                                   {10052, "WSAENETRESET"},
                                                   {10053, "WSAECONNABORTED"},
                                                   {10054, "WSAECONNRESET"},
                                                   {10055, "WSAENOBUFS"},
                                                   {10056, "WSAEISCONN"},
                                                   {10057, "WSAENOTCONN"},
                                                   {10058, "WSAESHUTDOWN"},
                                                   {10059, "WSAETOOMANYREFS"},
                                                   {10060, "WSAETIMEDOUT"},
                                                   {10061, "WSAECONNREFUSED"},
                                                   {10062, "WSAELOOP"},
                                                   {10063, "WSAENAMETOOLONG"},
                                                   {10064, "WSAEHOSTDOWN"},
                                                   {10065, "WSAEHOSTUNREACH"},
                                                   {10066, "WSAENOTEMPTY"},
                                                   {10067, "WSAEPROCLIM"},
                                                   {10068, "WSAEUSERS"},
                                                   {10069, "WSAEDQUOT"},
                                                   {10070, "WSAESTALE"},
                                                   {10071, "WSAEREMOTE"},
                                                   {10091, "WSASYSNOTREADY"},
                                                   {10092, "WSAVERNOTSUPPORTED"},
                                                   {10093, "WSANOTINITIALISED"},
                                                   {10101, "WSAEDISCON"},
                                                   {10102, "WSAENOMORE"},
                                                   {10103, "WSAECANCELLED"},
                                                   {10104, "WSAEINVALIDPROCTABLE"},
                                                   {10105, "WSAEINVALIDPROVIDER"},
                                                   {10106, "WSAEPROVIDERFAILEDINIT"},
                                                   {10107, "WSASYSCALLFAILURE"},
                                                   {10108, "WSASERVICE_NOT_FOUND"},
                                                   {10109, "WSATYPE_NOT_FOUND"},
                                                   {10110, "WSA_E_NO_MORE"},
                                                   {10111, "WSA_E_CANCELLED"},
                                                   {10112, "WSAEREFUSED"},
                                                   {11001, "WSAHOST_NOT_FOUND"},
                                                   {11002, "WSATRY_AGAIN"},
                                                   {11003, "WSANO_RECOVERY"},
                                                   {11004, "WSANO_DATA"},
                                                   {11005, "WSA_QOS_RECEIVERS"},
                                                   {11006, "WSA_QOS_SENDERS"},
                                                   {11007, "WSA_QOS_NO_SENDERS"},
                                                   {11008, "WSA_QOS_NO_RECEIVERS"},
                                                   {11009, "WSA_QOS_REQUEST_CONFIRMED"},
                                                   {11010, "WSA_QOS_ADMISSION_FAILURE"},
                                                   {11011, "WSA_QOS_POLICY_FAILURE"},
                                                   {11012, "WSA_QOS_BAD_STYLE"},
                                                   {11013, "WSA_QOS_BAD_OBJECT"},
                                                   {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR"},
                                                   {11015, "WSA_QOS_GENERIC_ERROR"},
                                                   {11016, "WSA_QOS_ESERVICETYPE"},
                                                   {11017, "WSA_QOS_EFLOWSPEC"},
                                                   {11018, "WSA_QOS_EPROVSPECBUF"},
                                                   {11019, "WSA_QOS_EFILTERSTYLE"},
                                                   {11020, "WSA_QOS_EFILTERTYPE"},
                                                   {11021, "WSA_QOS_EFILTERCOUNT"},
                                                   {11022, "WSA_QOS_EOBJLENGTH"},
                                                   {11023, "WSA_QOS_EFLOWCOUNT"},
                                                   {11024, "WSA_QOS_EUNKOWNPSOBJ"},
                                                   {11025, "WSA_QOS_EPOLICYOBJ"},
                                                   {11026, "WSA_QOS_EFLOWDESC"},
                                                   {11027, "WSA_QOS_EPSFLOWSPEC"},
                                                   {11028, "WSA_QOS_EPSFILTERSPEC"},
                                                   {11029, "WSA_QOS_ESDMODEOBJ"},
                                                   {11030, "WSA_QOS_ESHAPERATEOBJ"},
                                                   {11031, "WSA_QOS_RESERVED_PETYPE"}};
    // Guards the literal itself: a key typed twice would be silently merged by the map and leave
    // fewer than 109 entries.
    ASSERT_EQ(documented.size(), 109u);
    std::map<int, std::string> found;
    // The range −100 to 20000 spans every documented code, from 0 to 11031, with margin on both
    // sides, so any stray row within it would also be picked up.
    for (int code = -100; code <= 20000; ++code) {
        // Find answers null for a code the table lacks; those codes are simply skipped.
        const socketerrors::Row* row = socketerrors::Find(code);
        if (!row) continue;
        // The row must carry the code asked for, so Find cannot return a neighbouring or default
        // row for a lookup.
        EXPECT_EQ(row->code, code);
        found[code] = row->name;
        // Each found description must be non-empty and end with a full stop, matching the sentence
        // form Message prints for known codes.
        const std::string description = row->description;
        EXPECT_FALSE(description.empty()) << code;
        EXPECT_EQ(description.back(), '.') << code;
    }
    // Map equality also shows that no undocumented code in the scanned range resolves to a row.
    EXPECT_EQ(found, documented);
    // No row twice: the table holds exactly the rows found.
    EXPECT_EQ(socketerrors::RowCount(), int(documented.size()));
}

// Backslash and braces get a backslash prefix. Bytes above 0x7f and control bytes become \' plus
// two lowercase hex digits. A tab becomes \tab followed by a blank that ends the control word, and
// CR LF becomes \par plus a newline.
TEST(RtfWriter, EscapesAndColourTable) {
    const std::pair<std::string, std::string> escapes[] = {
        {"a\\b", "a\\\\b"},         {"{x}", "\\{x\\}"}, {"caf\xe9", "caf\\'e9"},
        {"\x01\x7f", "\\'01\\'7f"}, {"\tx", "\\tab x"}, {"a\r\nb", "a\\par\nb"},
    };
    // The input is also streamed on failure so the offending row is named.
    for (const auto& [in, want] : escapes) EXPECT_EQ(rtf::Escape(in), want) << in;

    // Document takes pairs of paragraph text and a 0xRRGGBB colour; "three" reuses the colour of
    // "one" to check that colours are shared.
    const std::string doc =
        rtf::Document({{"one", 0x008000}, {"two", 0xff0000}, {"three", 0x008000}});
    // The colour table starts with an empty entry at index 0 and then lists each distinct colour
    // once in first-use order: 0x008000 is red 0, green 128 (0x80), blue 0 at index 1, and
    // 0xff0000 is at index 2.
    EXPECT_NE(doc.find("{\\colortbl ;\\red0\\green128\\blue0;\\red255\\green0\\blue0;}"),
              std::string::npos);
    // Each paragraph selects its colour by table index, so "three" uses \cf1 like "one", and each
    // ends with \par and a newline.
    EXPECT_NE(doc.find("\\cf1 one\\par\n\\cf2 two\\par\n\\cf1 three\\par\n"), std::string::npos);
}
