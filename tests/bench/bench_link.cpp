// Round trip of one command against a simulated display paced at 19200 baud, beside the time its
// bytes need on the line. Our overhead should stay within the flush's empty read, one read bound
// and the read delay. Then a status query over TCP: the time it takes beyond the display's own
// answer time, per question.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "link/unitcomms.h"
#include "locations/unitkvrmain.h"
#include "platform/serialport.h"
#include "platform/text.h"
#include "shell/startup.h"
#include "shell/unitiolog.h"
#include "shell/unitsettings.h"
#include "sim/sim.h"
#include "support/bench_app.h"
#include "support/scripted_prompter.h"

int main(int argc, char** argv) {
    BenchApp bench(argc, argv);

    const int baud = 19200;
    const int readDelayMs = 25;  // the shipped GENERAL_READ_DELAY
    FormSettings->EditSerialReadDelay->setText(QString::number(readDelayMs));
    FormSettings->EditSerialReadAttempts->setText("32");

    sim::SerialLine line;
    line.SetBaud(baud);
    // A 20-byte reply: 9 header characters, 10 data, "]".
    line.AddDisplay({.address = "0A", .replies = {{"!?v]", "4.12,0419/"}}});
    display& d = FormKVR->Displays[0];
    d.Address = "0A";
    d.HasAddress = true;
    d.IsSerial = true;
    d.SerialPort = line.SlavePath();
    d.Baud = std::to_string(baud);
    FormKVR->SelectedDisplay = 0;
    if (!FormComms->OpenSerial(d.SerialPort, d.Baud)) return 1;

    const char* command = " [0A!?v]";
    const int bytesOnLine = int(std::strlen(command)) + 1 + 20;
    const double lineMs = bytesOnLine * 10 * 1000.0 / baud;
    std::vector<double> trips;
    for (int i = 0; i < 20; ++i) {
        std::string reply;
        auto t0 = std::chrono::steady_clock::now();
        bool ok = FormComms->SendCommand(true, nullptr, command, &reply);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
        if (!ok || reply.size() != 20) {
            std::printf("transaction failed (reply %zu bytes)\n", reply.size());
            return 1;
        }
        trips.push_back(ms);
    }
    std::sort(trips.begin(), trips.end());
    const double median = trips[trips.size() / 2];
    std::printf("round trip of a 20-byte reply at %d baud: median %.1f ms, min %.1f, max %.1f\n",
                baud, median, trips.front(), trips.back());
    std::printf("line time of %d bytes: %.1f ms; overhead %.1f ms\n", bytesOnLine, lineMs,
                median - lineMs);
    // The flush ends with one read that brings nothing: it waits its whole bound.
    const int goalMs = platform::SerialReadBoundMs + platform::SerialReadBoundMs + readDelayMs;
    std::printf(
        "read delay %d ms, slept twice per pass; goal: overhead <= flush %d ms + read bound %d ms "
        "+ read delay %d ms = %d ms: %s\n",
        readDelayMs, platform::SerialReadBoundMs, platform::SerialReadBoundMs, readDelayMs, goalMs,
        median - lineMs <= goalMs ? "met" : "NOT met");

    // The status query over TCP at the shipped IP read settings, against a display that answers
    // each question after answerMs: what the program adds per question is the figure.
    const int answerMs = 5;
    const int questions = 11;
    FormSettings->EditIPreadDelay->setText("250");
    FormSettings->EditIPreadAttempts->setText("32");
    sim::TcpLine tcp;
    tcp.AddDisplay({.address = "1C", .serialNumber = "91B000000003", .width = 128, .height = 32});
    tcp.SetFault("1C", "", sim::Fault::Delay(answerMs));
    display& e = FormKVR->Displays[1];
    e.Address = "1C";
    e.HasAddress = true;
    e.IsSerial = false;
    e.IPAddress = sim::TcpLine::Address();
    e.IPPort = std::to_string(tcp.Port());
    e.Width = e.ReportedWidth = 128;
    e.Height = e.ReportedHeight = 32;
    FormKVR->SelectedDisplay = 1;
    FormComms->LabelIPaddress->setText(L1(e.IPAddress));
    FormComms->LabelEthernetPort->setText(L1(e.IPPort));
    FormKVR->QuickValidateMode = true;  // no countdown window
    if (!FormComms->OpenEthernet(e.IPAddress, e.IPPort)) return 1;
    FormKVR->QuickValidateMode = false;
    e.Connected = true;
    std::vector<double> queries;
    for (int i = 0; i < 5; ++i) {
        tcp.ClearFrames();
        auto t0 = std::chrono::steady_clock::now();
        FormKVR->BitBtnQueryDisplayClick();
        queries.push_back(MsSince(t0));
        if (tcp.Frames().size() != size_t(questions) || !FormKVR->BitBtnQueryDisplay->isEnabled()) {
            std::printf("TCP query failed (%zu questions answered)\n", tcp.Frames().size());
            return 1;
        }
    }
    std::sort(queries.begin(), queries.end());
    const double query = queries[queries.size() / 2];
    const double perQuestion = query / questions - answerMs;
    std::printf(
        "TCP status query, IP read delay 250 ms, display answering in %d ms: median %.1f ms "
        "for %d questions\n",
        answerMs, query, questions);
    std::printf("time above the display's answer per question: %.2f ms; goal: under 10 ms: %s\n",
                perQuestion, perQuestion < 10 ? "met" : "NOT met");
    bench.Finish();
    return 0;
}
