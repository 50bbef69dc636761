// A host for tests: keys and SHIFT/CTRL states come from the test, sounds are recorded,
// and time does not pass by itself.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/machine.hpp"

namespace nzk::platform {

// Thrown when the program waits for a key the script does not have.
struct ScriptEnded {};

class ScriptedHost : public Host {
public:
    std::deque<KeyEvent> keys;
    // Answers to successive shift_state() polls; when empty, the modifiers of the key
    // read last are reported.
    std::deque<ShiftState> shift_polls;
    ShiftState held;
    std::vector<std::uint32_t> sounds;
    int key_waits = 0;
    int flushes = 0;
    int busy_calls = 0;
    // From this busy() call on (1: the first) the user asks to stop the read; 0: never.
    int stop_at_busy_call = 0;
    // The clock stands still unless a test moves it, or lets each busy() call take time.
    std::uint64_t clock_ms = 0;
    std::uint64_t ms_per_busy_call = 0;

    ~ScriptedHost() override;

    KeyEvent next_key() override;
    void discard_typed_keys() override { ++flushes; }
    ShiftState shift_state() override;
    void sound(std::uint32_t iterations) override { sounds.push_back(iterations); }
    bool busy(int fd) override;
    std::uint64_t milliseconds() override { return clock_ms; }

    // Conveniences for scripts.
    void type(const char* bytes);  // each byte a key of its own
    void press(PcKey key, bool shift = false, bool ctrl = false);
};

// Reset the machine and make `scripted` its host.
void use_scripted_host(ScriptedHost& scripted);

}  // namespace nzk::platform
