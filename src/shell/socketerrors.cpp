/*
 * Maps a numeric error code to a fixed name and description, and formats the log line for it. The
 * rows sit in one table sorted by code, which Find searches by binary search. Message builds on
 * Find and, for any code not listed, falls back to a generic text that carries the number.
 * RowCount reports the table size. All three work on the same constant table, so there is no state
 * to set up and no order of calls to keep.
 */
#include "shell/socketerrors.h"

#include <algorithm>
#include <iterator>

namespace socketerrors {

namespace {

// Sorted by code.
const Row kRows[] = {
    {0, "EZERO", "Unspecified error."},
    {1, "EINVFNC", "Invalid function number."},
    {2, "ENOFILE", "File not found."},
    {3, "ENOPATH", "Path not found."},
    {4, "EMFILE", "Too many open files."},
    {5, "EACCES", "Permission denied."},
    {6, "WSA_INVALID_HANDLE", "Specified event object handle is invalid."},
    {7, "ECONTR", "Memory blocks destroyed."},
    {8, "WSA_NOT_ENOUGH_MEMORY", "Insufficient memory available."},
    {9, "EINVMEM", "Invalid memory block address."},
    {10, "EINVENV", "Invalid environment."},
    {11, "EINVFMT", "Invalid format."},
    {12, "EINVACC", "Invalid access code."},
    {13, "EINVDAT", "Invalid data."},
    {17, "ENOTSAM", "Not same device."},
    {18, "ENMFILE", "No more files."},
    {87, "WSA_INVALID_PARAMETER", "One or more parameters are invalid."},
    {995, "WSA_OPERATION_ABORTED", "Overlapped operation aborted."},
    {996, "WSA_IO_INCOMPLETE", "Overlapped I/O event object not in signaled state."},
    {997, "WSA_IO_PENDING", "Overlapped operations will complete later."},
    {10004, "WSAEINTR", "Interrupted function call."},
    {10009, "WSAEBADF", "File handle is not valid."},
    {10013, "WSAEACCES", "Permission denied."},
    {10014, "WSAEFAULT", "Bad address."},
    {10022, "WSAEINVAL", "Invalid argument."},
    {10024, "WSAEMFILE", "Too many open sockets."},
    {10035, "WSAEWOULDBLOCK", "Resource temporarily unavailable."},
    {10036, "WSAEINPROGRESS", "Operation now in progress."},
    {10037, "WSAEALREADY", "Operation already in progress."},
    {10038, "WSAENOTSOCK", "Socket operation on nonsocket."},
    {10039, "WSAEDESTADDRREQ", "Destination address required."},
    {10040, "WSAEMSGSIZE", "Message too long."},
    {10041, "WSAEPROTOTYPE", "Protocol wrong type for socket."},
    {10042, "WSAENOPROTOOPT", "Bad protocol option."},
    {10043, "WSAEPROTONOSUPPORT", "Protocol not supported."},
    {10044, "WSAESOCKTNOSUPPORT", "Socket type not supported."},
    {10045, "WSAEOPNOTSUPP", "Operation not supported."},
    {10046, "WSAEPFNOSUPPORT", "Protocol family not supported."},
    {10047, "WSAEAFNOSUPPORT", "Address family not supported by protocol family."},
    {10048, "WSAEADDRINUSE", "Address already in use."},
    {10049, "WSAEADDRNOTAVAIL", "Cannot assign requested address."},
    {10050, "WSAENETDOWN", "Network is down."},
    {10051, "WSAENETUNREACH", "Network is unreachable."},
    {10052, "WSAENETRESET", "Network dropped connection on reset."},
    {10053, "WSAECONNABORTED", "Software caused connection abort."},
    {10054, "WSAECONNRESET", "Connection reset by peer."},
    {10055, "WSAENOBUFS", "No buffer space available."},
    {10056, "WSAEISCONN", "Socket is already connected."},
    {10057, "WSAENOTCONN", "Socket is not connected."},
    {10058, "WSAESHUTDOWN", "Cannot send after socket shutdown."},
    {10059, "WSAETOOMANYREFS", "Too many references."},
    {10060, "WSAETIMEDOUT", "Connection timed out."},
    {10061, "WSAECONNREFUSED", "Connection refused."},
    {10062, "WSAELOOP", "Cannot translate name."},
    {10063, "WSAENAMETOOLONG", "Name too long."},
    {10064, "WSAEHOSTDOWN", "Host is down."},
    {10065, "WSAEHOSTUNREACH", "No route to host."},
    {10066, "WSAENOTEMPTY", "Directory not empty."},
    {10067, "WSAEPROCLIM", "Too many processes."},
    {10068, "WSAEUSERS", "User quota exceeded."},
    {10069, "WSAEDQUOT", "Disk quota exceeded."},
    {10070, "WSAESTALE", "Stale file handle reference."},
    {10071, "WSAEREMOTE", "Item is remote."},
    {10091, "WSASYSNOTREADY", "Network subsystem is unavailable."},
    {10092, "WSAVERNOTSUPPORTED", "Winsock.dll version out of range."},
    {10093, "WSANOTINITIALISED", "Successful WSAStartup not yet performed."},
    {10101, "WSAEDISCON", "Graceful shutdown in progress."},
    {10102, "WSAENOMORE", "No more results."},
    {10103, "WSAECANCELLED", "Call has been canceled."},
    {10104, "WSAEINVALIDPROCTABLE", "Procedure call table is invalid."},
    {10105, "WSAEINVALIDPROVIDER", "Service provider is invalid."},
    {10106, "WSAEPROVIDERFAILEDINIT", "Service provider failed to initialize."},
    {10107, "WSASYSCALLFAILURE", "System call failure."},
    {10108, "WSASERVICE_NOT_FOUND", "Service not found."},
    {10109, "WSATYPE_NOT_FOUND", "Class type not found."},
    {10110, "WSA_E_NO_MORE", "No more results."},
    {10111, "WSA_E_CANCELLED", "Call was canceled."},
    {10112, "WSAEREFUSED", "Database query was refused."},
    {11001, "WSAHOST_NOT_FOUND", "Host not found."},
    {11002, "WSATRY_AGAIN", "Nonauthoritative host not found."},
    {11003, "WSANO_RECOVERY", "This is a nonrecoverable error."},
    {11004, "WSANO_DATA", "Valid name, no data record of requested type."},
    {11005, "WSA_QOS_RECEIVERS", "QoS receivers."},
    {11006, "WSA_QOS_SENDERS", "QoS senders."},
    {11007, "WSA_QOS_NO_SENDERS", "No QoS senders."},
    {11008, "WSA_QOS_NO_RECEIVERS", "QoS no receivers."},
    {11009, "WSA_QOS_REQUEST_CONFIRMED", "QoS request confirmed."},
    {11010, "WSA_QOS_ADMISSION_FAILURE", "QoS admission error."},
    {11011, "WSA_QOS_POLICY_FAILURE", "QoS policy failure."},
    {11012, "WSA_QOS_BAD_STYLE", "QoS bad style."},
    {11013, "WSA_QOS_BAD_OBJECT", "QoS bad object."},
    {11014, "WSA_QOS_TRAFFIC_CTRL_ERROR", "QoS traffic control error."},
    {11015, "WSA_QOS_GENERIC_ERROR", "QoS generic error."},
    {11016, "WSA_QOS_ESERVICETYPE", "QoS service type error."},
    {11017, "WSA_QOS_EFLOWSPEC", "QoS flowspec error."},
    {11018, "WSA_QOS_EPROVSPECBUF", "Invalid QoS provider buffer."},
    {11019, "WSA_QOS_EFILTERSTYLE", "Invalid QoS filter style."},
    {11020, "WSA_QOS_EFILTERTYPE", "Invalid QoS filter type."},
    {11021, "WSA_QOS_EFILTERCOUNT", "Incorrect QoS filter count."},
    {11022, "WSA_QOS_EOBJLENGTH", "Invalid QoS object length."},
    {11023, "WSA_QOS_EFLOWCOUNT", "Incorrect QoS flow count."},
    {11024, "WSA_QOS_EUNKOWNPSOBJ", "Unrecognized QoS object."},
    {11025, "WSA_QOS_EPOLICYOBJ", "Invalid QoS policy object."},
    {11026, "WSA_QOS_EFLOWDESC", "Invalid QoS flow descriptor."},
    {11027, "WSA_QOS_EPSFLOWSPEC", "Invalid QoS provider-specific flowspec."},
    {11028, "WSA_QOS_EPSFILTERSPEC", "Invalid QoS provider-specific filterspec."},
    {11029, "WSA_QOS_ESDMODEOBJ", "Invalid QoS shape discard mode object."},
    {11030, "WSA_QOS_ESHAPERATEOBJ", "Invalid QoS shaping rate object."},
    {11031, "WSA_QOS_RESERVED_PETYPE", "Reserved policy QoS element type."},
};

}  // namespace

// Binary search over kRows, which must therefore stay sorted ascending by code with no code listed
// twice. A row added out of order can make lookups of its neighbours miss.
const Row* Find(int code) {
    // The same end pointer bounds the search and serves as the not-found result of lower_bound.
    const Row* end = std::end(kRows);
    // lower_bound gives the first row whose code is not below the one asked for. For example,
    // 10054 lands on WSAECONNRESET, while 14 lands on the row for 17.
    const Row* row = std::lower_bound(std::begin(kRows), end, code,
                                      [](const Row& r, int c) { return r.code < c; });
    // The match must be exact. So 14, which falls between 13 and 17, gives nullptr. So does a
    // negative code, which lands on the row for 0, and anything above 11031, which lands on end.
    return row != end && row->code == code ? row : nullptr;
}

// Counts the rows of the table as compiled, so adding a row changes the count with no other edit.
int RowCount() {
    return int(std::size(kRows));
}

// Find is the only source of rows, so Message and Find always agree on which codes are known. Code
// 0 is itself listed, so Message(0) gives "Windows Socket Error: EZERO - Unspecified error."
// rather than the fallback text.
std::string Message(int code) {
    // A known code gives the row's name and description joined by " - ". For example, 10061
    // becomes "Windows Socket Error: WSAECONNREFUSED - Connection refused.", with the table's full
    // stop kept at the end.
    if (const Row* row = Find(code))
        return std::string("Windows Socket Error: ") + row->name + " - " + row->description;
    // An unknown code keeps its number, appended straight after the colon with no blank. For
    // example, 14 gives "Windows Socket Error: WSA_UNSPECIFIED - Unspecified Windows Socket
    // error:14", and -1 ends in "error:-1".
    return "Windows Socket Error: WSA_UNSPECIFIED - Unspecified Windows Socket error:" +
           std::to_string(code);
}

}  // namespace socketerrors
