// The display simulator for tests and for the kavera-sim tool: simulated displays on a
// pseudo-terminal (SerialLine) or on a TCP listener (TcpLine), with scripted faults, pacing at
// the line's speed and a record of every frame received. Each line runs its own thread and stops
// and joins it in its destructor.
//
//   sim::SerialLine line;                                   // or sim::TcpLine tcp;
//   line.AddDisplay({.address = "0A", .serialNumber = "91B000000001", .width = 96, .height = 16});
//   line.AddDisplay({.address = "1C", .serialNumber = "AAC000000002", .colourKind = 2});
//   line.SetFault("0A", "!?z]", sim::Fault::Silence().Times(1));
//   line.SetBaud(19200);
//   ... the program opens line.SlavePath() (or 127.0.0.1 and tcp.Port()) ...
//   line.WaitForFrames(2, 1000);
//   // Set commands ("!st", "!sd", "!sb") change what the display answers (sim_state.h).
//   EXPECT_EQ(line.Frames()[0].body, "!up00!?n]");
//
// Each display also runs a loader (sim_loader.h): "!zz]" restarts it into the loader, which takes
// " %%" + serial + " ..." frames; its delays, version and faults are SimDisplay::loader or
// Line::SetLoader, and Line::GetLoader shows the modules it burnt. A Chatter (chatter.h) keeps
// writing pieces onto a line in real time: a display that will not stop talking.
#pragma once

#include "sim/chatter.h"
#include "sim/serial_line.h"
#include "sim/sim_display.h"
#include "sim/sim_line.h"
#include "sim/sim_loader.h"
#include "sim/tcp_line.h"
