// The state the signal handlers share with the terminal host, and the calls around it:
// what the host's files (modes and signals, input, output, the host loop) have in common.
// A handler only sets a flag and wakes the host's poll through the pipe, unless the
// program cannot come back to its normal path (a crash, a second ending signal).
#pragma once

#include <signal.h>

#include <cstdint>

namespace nzk::platform::terminal {

class TerminalHost;

extern volatile sig_atomic_t ending_signal_number;
extern volatile sig_atomic_t resize_pending;
extern volatile sig_atomic_t continue_pending;
extern volatile sig_atomic_t stop_pending;
extern int wake_pipe[2];  // [0] is polled beside the input; the handlers write [1]
extern TerminalHost* active_host;

std::uint64_t now_ms();
// Keeps the terminal's modes, to be given back on every way out. False, with errno, when
// they cannot be read.
bool save_modes(int in, int out);
// Also opens the wake pipe.
void install_handlers();
void close_at_exit();
// Stops the process for a SIGTSTP the host took; returns once it is continued.
void stop_process();
void drain_wake_pipe();
// Sleeps, cut short only by an ending signal. Others (a resize) are seen by their flags
// afterwards.
void sleep_interruptibly(std::uint64_t ms);

}  // namespace nzk::platform::terminal
