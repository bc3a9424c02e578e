/*
 * Thin forwarders from the link code to the status bar, the main log and the I/O log, each doing
 * nothing while its window does not exist. Report adds the status bar to LogBoth.
 */
#include "link/linkreport.h"

#include "locations/unitkvrmain.h"
#include "platform/text.h"
#include "shell/unitiolog.h"
#include "shell/unitlog.h"

namespace linkreport {

void Status(const std::string& s) {
    if (FormKVR && FormKVR->StatusBarMain) FormKVR->StatusBarMain->showMessage(L1(s));
}

void Log(const std::string& type, const std::string& s) {
    if (FormLog) FormLog->AddToLog(true, 0, type, s, true, true);
}

void IoInfo(const std::string& s) {
    if (FormIOLog) FormIOLog->AddInformation(s);
}

void IoError(const std::string& s) {
    if (FormIOLog) FormIOLog->AddError(s);
}

void LogBoth(const std::string& s, const std::string& type) {
    Log(type, s);
    // Only the exact type word "ERROR" takes the I/O log's error colour; "Error" or any other word
    // is logged as information.
    if (type == "ERROR")
        IoError(s);
    else
        IoInfo(s);
}

void Report(const std::string& s, const std::string& type) {
    Status(s);
    LogBoth(s, type);
}

}  // namespace linkreport
