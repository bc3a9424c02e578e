// The display simulator for tests and for the kavera-sim tool: simulated displays on a
// pseudo-terminal (SerialLine) or on a TCP listener (TcpLine), with scripted faults, pacing at
// the line's speed and a record of every frame received.
#pragma once

#include "sim/serial_line.h"
#include "sim/sim_display.h"
#include "sim/sim_line.h"
#include "sim/tcp_line.h"
