// The program itself, ended by a terminal's Ctrl-C (SIGINT) or by SIGTERM: it must end as a
// confirmed close does, writing both log files.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <fstream>
#include <string>

#include "support/app_fixture.h"

namespace {

// True once the process catches `sig` (its handler is installed), read from /proc.
bool Catches(qint64 pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (sig - 1)) & 1;
    }
    return false;
}

}  // namespace

TEST(Termination, SigintAndSigtermEndTheProgramAndWriteBothLogs) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        ProgramFolder folder;
        const QString program = QString::fromStdString(folder.Path() + "kavera");
        ASSERT_TRUE(QFile::copy(KAVERA_PROGRAM, program));
        QProcess process;
        process.setProgram(program);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        const qint64 pid = process.processId();
        for (int i = 0; i < 1000 && !(Catches(pid, SIGINT) && Catches(pid, SIGTERM)); ++i)
            QThread::msleep(10);
        ASSERT_TRUE(Catches(pid, sig));
        // One signal while the windows are still being created, one once the message loop runs.
        if (sig == SIGINT) QThread::msleep(1500);
        ::kill(pid_t(pid), sig);
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QDir logs(QString::fromStdString(folder.Path() + "logs"));
        EXPECT_EQ(logs.entryList({"KVRlog*.log"}, QDir::Files).size(), 1);
        EXPECT_EQ(logs.entryList({"QuiIOlog*.rtf"}, QDir::Files).size(), 1);
    }
}
