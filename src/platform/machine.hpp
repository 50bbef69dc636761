// The emulated PC-98 under MS-DOS: the only part of the program that talks to a host.
// The viewer calls the DOS, BIOS, VRAM and port operations below as it would on the real
// machine; a host front end (a terminal, or a scripted one in tests) presents the state.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace nzk::platform {

// The keys of the PC-98 keyboard that the console defines (function and editing keys),
// plus `text` for keys that are plain bytes (ESC, RETURN, BS, TAB, CTRL+letters, characters)
// and `mouse` for a report of the mouse. The PC-98 names are the code's: ROLL UP is the
// PC's Page Down, ROLL DOWN Page Up, HOME/CLR Home, HELP F11. How a key travels from the
// terminal to the viewer, with the whole glossary: README.md, "How a key travels".
enum class PcKey : std::uint8_t {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    roll_up,
    roll_down,
    ins,
    del,
    up,
    left,
    right,
    down,
    home_clr,
    help,
    text,
    mouse,
};

// What the mouse did, on a cell of the 80 x 25 screen (0-based, as the viewer counts).
// `none`: no report came with the bytes read (they were typed: CTRL+B and M).
enum class MouseAction : std::uint8_t { press, wheel_up, wheel_down, none };
struct MouseReport {
    MouseAction action = MouseAction::press;
    std::uint8_t button = 0;  // of a press: 0 left, 1 middle, 2 right
    std::int16_t column = 0;
    std::int16_t row = 0;
};

// One key press as the host saw it. For `text` the bytes are what the key sends
// (a typed character in Shift-JIS, at most two bytes, or one control byte); for `mouse`,
// `mouse` is the report.
struct KeyEvent {
    PcKey key = PcKey::text;
    bool shift = false;
    bool ctrl = false;
    std::uint8_t length = 0;
    std::uint8_t bytes[4] = {};
    MouseReport mouse;

    static KeyEvent pc(PcKey k, bool shift = false, bool ctrl = false) {
        KeyEvent e;
        e.key = k;
        e.shift = shift;
        e.ctrl = ctrl;
        return e;
    }
    static KeyEvent byte(std::uint8_t b, bool shift = false, bool ctrl = false) {
        KeyEvent e;
        e.shift = shift;
        e.ctrl = ctrl;
        e.length = 1;
        e.bytes[0] = b;
        return e;
    }
    static KeyEvent of_mouse(MouseReport report, bool shift = false, bool ctrl = false) {
        KeyEvent e;
        e.key = PcKey::mouse;
        e.shift = shift;
        e.ctrl = ctrl;
        e.mouse = report;
        return e;
    }
};

struct ShiftState {
    bool shift = false;
    bool ctrl = false;
};

// The seam between the machine and the world. The host reads `machine` whenever it
// presents; every call below is a point where the real machine would be waiting.
class Host {
public:
    virtual ~Host() = default;
    // Block until the next key press. The host shows the screen before it waits.
    virtual KeyEvent next_key() = 0;
    // Drop keys typed so far but not yet taken (DOS type-ahead flush).
    virtual void discard_typed_keys() = 0;
    // The SHIFT and CTRL keys as they are held now. The host may present and pace here:
    // fast-scroll loops poll this between steps.
    virtual ShiftState shift_state() = 0;
    // The buzzer sounded for `iterations` turns of an empty loop; no key is read meanwhile.
    virtual void sound(std::uint32_t iterations) = 0;
    // The machine reads the host file `fd`, which may take long (a large file) or wait for
    // ever (a pipe nobody writes to): the host may present the screen meanwhile, end the
    // program for a signal, and wait until `fd` has something to read. True when the user
    // asks to stop the read instead; it then ends as at the end of the file.
    virtual bool busy(int /*fd*/) { return false; }
    // Which run of busy() calls is under way or was the last: a new one begins with the
    // first busy() after the program has waited for the user (a key, SHIFT, the buzzer).
    virtual std::uint64_t work() const { return 0; }
    // Milliseconds from a start of the host's choosing, for the clock of the machine.
    virtual std::uint64_t milliseconds() { return 0; }
};

// Thrown by `dos_exit` and by hosts that must end the program (a signal, a closed
// terminal); the launcher catches it, gives the terminal back and exits with `status`.
struct ProgramExit {
    int status;
};

constexpr int vram_plane_size = 4096;
constexpr int key_definition_size = 386;

struct Machine {
    // Text VRAM in the hardware layout: 160 bytes a row, codes at even/odd offsets.
    std::uint8_t code_plane[vram_plane_size];
    std::uint8_t attribute_plane[vram_plane_size];

    // Display mode (CRT BIOS and console line mode).
    int columns = 80;
    int rows = 25;
    std::uint8_t mode_flip_flop = 0;

    // Console state.
    int console_x = 0;  // in 80-column cells
    int console_y = 0;
    std::uint8_t console_attribute = 0xE1;
    bool graph_mode = false;
    std::string escape;  // escape sequence being received

    // Hardware cursor.
    bool cursor_shown = true;
    bool cursor_blinking = true;
    int cursor_top_line = 0;  // raster lines of the cursor within a text row
    int cursor_bottom_line = 15;
    int lines_per_row = 16;
    std::vector<std::uint8_t> gdc_parameters;  // of the GDC command in progress
    std::uint8_t gdc_command = 0;

    // Sound.
    bool buzzer_on = false;

    // Keyboard: the DOS definitions in the exchange layout, and the type-ahead buffer.
    std::uint8_t key_definitions[key_definition_size];
    std::deque<std::uint8_t> key_buffer;

    // Mouse driver: whether the program takes reports now, and the last one it was given.
    bool mouse_reports_taken = false;
    MouseReport mouse_report;

    // Process.
    std::vector<std::string> arguments;
    std::size_t heap_limit = 0;  // bytes the program may allocate; 0 for no limit
    std::size_t heap_used = 0;

    // The handler of int 28h, the DOS idle interrupt, which DOS calls while it waits for a
    // device to bring something to read; null for none.
    void (*idle_handler)() = nullptr;
};

extern Machine machine;
extern Host* host;

// Power-on state: blank screen, 80x25, the machine's own key definitions and labels.
void reset_machine();

// Row of the function-key labels: the last row of the current line mode.
int label_row();
// The function key (0 for F1 .. 9 for F10) whose label the console shows at `column` of
// that row, or -1 between the labels.
int label_at(int column);

// --- MS-DOS int 21h ---------------------------------------------------------------
void dos_console_out(std::uint8_t byte);  // AH=06h: direct console output
std::uint8_t dos_read_key();              // AH=07h: input without echo or break check
// AH=0Bh, for the bytes the type-ahead buffer holds now (the rest of a key's definition);
// a key the host has not handed over yet is not waited for.
bool dos_key_waiting();
void dos_flush_keys();                   // AH=0Ch AL=00h
[[noreturn]] void dos_exit(int status);  // AH=4Ch
// int 28h: DOS is waiting; the program's idle handler runs. Hosts call it while a read waits.
void dos_idle();
// AH=2Ch: the time of day, here as milliseconds from an arbitrary start, which is what the
// program measures with it.
std::uint64_t dos_clock_ms();

// --- DOS extension int DCh CL=10h -------------------------------------------------
void con_set_attribute(std::uint8_t dl);                // AH=02h
void con_set_cursor(std::uint8_t dl, std::uint8_t dh);  // AH=03h: DL column, DH row
void con_clear_screen(std::uint8_t dl);                 // AH=0Ah: DL=2 whole screen
void con_set_kanji_mode(std::uint8_t dl);               // AH=0Eh: DL=3 graph, 0 kanji

// --- DOS extension int DCh CL=0Ch / CL=0Dh: key definitions -----------------------
// ax = DOS key number (1..31 for one key, 0 for all); buffer in the exchange layout.
void key_read_definitions(std::uint16_t ax, std::uint8_t* buffer);
void key_set_definitions(std::uint16_t ax, const std::uint8_t* buffer);

// --- CRT BIOS int 18h -------------------------------------------------------------
void crt_set_mode(std::uint8_t al);      // AH=0Ah: bit 0 20 rows, bit 1 40 columns
void crt_cursor_blink(std::uint8_t al);  // AH=10h: 0 blinking, 1 steady
void crt_cursor_on();                    // AH=11h

// --- I/O ports (60h/62h text GDC, 68h mode flip-flop, 37h 8255 system port) -------
void port_out(std::uint16_t port, std::uint8_t value);

// --- Mouse driver (int 33h) --------------------------------------------------------
// While the program takes reports, each press or wheel notch on the screen reaches the
// type-ahead buffer as the two bytes mouse_prefix mouse_code, a function key's prefix with
// a code no key sends, so that a reader of keys wakes for it and one that does not know it
// ignores it as an unassigned function key; mouse_read_report then gives what it was, once.
// Otherwise, and for a cell off the screen, the driver keeps the reports to itself.
constexpr std::uint8_t mouse_prefix = 0x02;
constexpr std::uint8_t mouse_code = 0x4D;
void mouse_take_reports(bool on);
MouseReport mouse_read_report();

// --- BIOS work area ---------------------------------------------------------------
std::uint8_t bios_shift_byte();  // 0000:053Ah: bit 0 SHIFT, bit 4 CTRL

// --- CPU ---------------------------------------------------------------------------
// An empty counting loop of `iterations` turns has run (it is how sounds last).
void cpu_spin(std::uint32_t iterations);

// --- Memory (the DOS heap, in dos_heap.cpp) -------------------------------------------
// Every block is released, and resized, with the size it has. A block is aligned for any
// object of its size.
void* heap_allocate(std::size_t size);
// A block for bytes alone, with no alignment: such blocks are cut one after another.
void* heap_allocate_bytes(std::size_t size);
void* heap_resize(void* block, std::size_t old_size, std::size_t new_size);
void heap_release(void* block, std::size_t size);

}  // namespace nzk::platform
