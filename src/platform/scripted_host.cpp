#include "platform/scripted_host.hpp"

namespace nzk::platform {

// The machine outlives a test's host: it must not keep calling a host that is gone.
ScriptedHost::~ScriptedHost() {
    if (host == this) host = nullptr;
}

KeyEvent ScriptedHost::next_key() {
    ++key_waits;
    if (keys.empty()) throw ScriptEnded{};
    KeyEvent event = keys.front();
    keys.pop_front();
    held = {event.shift, event.ctrl};
    return event;
}

ShiftState ScriptedHost::shift_state() {
    if (shift_polls.empty()) return held;
    ShiftState state = shift_polls.front();
    shift_polls.pop_front();
    return state;
}

// Nothing waits here: a test gives a pipe data, or asks for the stop, before it reads.
bool ScriptedHost::busy(int) {
    ++busy_calls;
    clock_ms += ms_per_busy_call;
    dos_idle();  // as if the read waited
    return stop_at_busy_call > 0 && busy_calls >= stop_at_busy_call;
}

void ScriptedHost::type(const char* bytes) {
    for (const char* p = bytes; *p != 0; ++p) {
        auto b = static_cast<std::uint8_t>(*p);
        bool upper = b >= 'A' && b <= 'Z';
        keys.push_back(KeyEvent::byte(b, upper));
    }
}

void ScriptedHost::press(PcKey key, bool shift, bool ctrl) {
    keys.push_back(KeyEvent::pc(key, shift, ctrl));
}

void use_scripted_host(ScriptedHost& scripted) {
    reset_machine();
    host = &scripted;
}

}  // namespace nzk::platform
