/*
 * Installs the program's key definitions on the scripted machine and checks them from two sides:
 * the bytes in the definition tables and the bytes a pressed key delivers through read_key.
 * install_keys takes a flag and a set of labels; with flag 1 it first saves the machine's own
 * definitions in the global saved_keys, and restore_keys later writes those back. The first
 * install before a restore therefore needs the 1, and the ones after it a 0. read_keys and
 * write_keys work on one entry by its number.
 */
#include "screen/key_definitions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine.hpp"
#include "screen/keyboard.hpp"
#include "support/scripted_machine.hpp"

namespace nzk {
namespace {

using platform::machine;
using platform::PcKey;
using testing::row_text;

// Entry k of the DOS definitions as a string (up to its first 00h).
std::string dos_entry(const std::uint8_t* definitions, int k) {
    // The first 20 entries are 16 bytes long and the rest 6, so entry 24 starts at 320 + 6 * 4 =
    // 344.
    const std::uint8_t* entry = definitions + (k < 20 ? 16 * k : 320 + 6 * (k - 20));
    int size = k < 20 ? 16 : 6;
    std::string text;
    for (int i = 0; i < size && entry[i] != 0; ++i) text.push_back(static_cast<char>(entry[i]));
    return text;
}

// Takes exactly count bytes, so a caller that expects a key to send nothing more must also look at
// the key buffer.
std::string read_bytes(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(read_key()));
    return bytes;
}

class KeyDefinitionsTest : public testing::MachineTest {
protected:
    // Zeroing saved_keys gives the restore test a known value for bytes that saving does not
    // reach, since the table is global and outlives a test.
    void SetUp() override {
        MachineTest::SetUp();
        std::memset(&saved_keys, 0, sizeof saved_keys);
    }
};

TEST_F(KeyDefinitionsTest, InstalledKeysSendTheProgramsCodes) {
    struct Case {
        PcKey key;
        bool shift;
        std::string sends;
    } cases[] = {
        {PcKey::f1, false, "\x02\x30"},   {PcKey::f10, false, "\x02\x39"},
        {PcKey::f1, true, "\x02\x3A"},    {PcKey::f10, true, "\x02\x43"},
        {PcKey::roll_up, false, "\x03"},  {PcKey::roll_down, false, "\x12"},
        {PcKey::ins, false, "\x06"},      {PcKey::del, false, "\x07"},
        {PcKey::up, false, "\x05"},       {PcKey::left, false, "\x13"},
        {PcKey::right, false, "\x04"},    {PcKey::down, false, "\x18"},
        {PcKey::home_clr, false, "\x0C"}, {PcKey::help, false, "\x01"},
        {PcKey::home_clr, true, "\x0A"},
    };
    // Both label sets must give the same codes. The first pass saves the machine's definitions and
    // the second does not, as the program's own are installed by then.
    for (const char(*labels)[6] : {key_labels + 0, key_labels + 10}) {
        install_keys(labels == key_labels ? 1 : 0, labels);
        for (const Case& c : cases) {
            host.press(c.key, c.shift);
            EXPECT_EQ(read_bytes(static_cast<int>(c.sends.size())), c.sends)
                << static_cast<int>(c.key) << (c.shift ? " with SHIFT" : "");
        }
        // A byte left over here would mean that some key sent more than its expected codes.
        EXPECT_TRUE(machine.key_buffer.empty());
    }
}

TEST_F(KeyDefinitionsTest, LabelsOfTheProgramSetAndTheBlankSet) {
    const char* expected[10] = {
        "\xCC\xA7\xB2\xD9\x20", "\x8D\x73\x90\x94\x20", "JUMP ",
        "\x54\x41\x42\x95\x9D", "\x8C\x9F\x8D\xF5\x20", "\x8C\x9F\x81\xAA\x20",
        "\x8C\x9F\x81\xAB\x20", "\xB8\xD8\xAF\xB8\x20", "     ",
        "\x8F\x49\x97\xB9\x20",
    };
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(std::string(key_labels[k]), expected[k]) << "F" << k + 1;
        EXPECT_EQ(std::string(key_labels[10 + k]), "     ") << k;
    }

    install_keys(1, key_labels);
    for (int k = 0; k < 20; ++k) {
        // Byte 0 of a function key entry is FEh and bytes 1 to 5 are the label, hence substr(1,
        // 5).
        std::string label = dos_entry(machine.key_definitions, k).substr(1, 5);
        EXPECT_EQ(label, k < 10 ? expected[k] : "     ") << "entry " << k;
    }
    EXPECT_EQ(row_text(24, 4, 8), "\xCC\xA7\xB2\xD9 ");  // the console shows F1's label

    install_keys(0, key_labels + 10);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(dos_entry(machine.key_definitions, k).substr(0, 6), "\xFE     ") << k;
    }
    EXPECT_EQ(row_text(24, 4, 8), "     ");
}

TEST_F(KeyDefinitionsTest, LabelsAreCopiedAsStringsAndTheCodesStay) {
    install_keys(0, key_labels);
    // F3 gets a short label: the bytes behind its terminator keep "P " of "JUMP ".
    char labels[10][6];
    std::memcpy(labels, key_labels, sizeof labels);
    std::memcpy(labels[2], "ab\0zz", 6);
    install_keys(0, labels);
    // The copy puts a, b and 00h over "JUM" and stops, so neither z arrives and the 02h 32h of F3
    // stays at bytes 6 and 7.
    const std::uint8_t f3[9] = {0xFE, 'a', 'b', 0, 'P', ' ', 0x02, 0x32, 0};
    EXPECT_EQ(std::memcmp(key_table.entries[2], f3, sizeof f3), 0);

    // A full label with its terminator takes six bytes and would run from byte 1 onto byte 6. The
    // check for 02h there shows that the code survives such a label.
    install_keys(0, key_labels);
    for (int k = 0; k < 20; ++k) {
        const std::uint8_t* entry = key_table.entries[k];
        EXPECT_EQ(entry[0], 0xFE) << k;
        EXPECT_EQ(entry[6], 0x02) << k;
        // The second code byte counts on through both groups: 30h for entry 0, 39h for entry 9,
        // 3Ah for entry 10 and 43h for entry 19.
        EXPECT_EQ(entry[7], 0x30 + k) << k;
        EXPECT_EQ(entry[8], 0) << k;
        if (k >= 10) {
            EXPECT_EQ(std::memcmp(entry + 1, "     ", 5), 0) << k;
        }
    }
}

TEST_F(KeyDefinitionsTest, RestoreGivesTheMachineItsOwnDefinitionsBack) {
    // A five-byte editing definition, and bytes behind a terminator that are not part of it.
    std::memcpy(machine.key_definitions + 320, "ABCDE", 6);
    machine.key_definitions[16 * 3 + 12] = 'X';
    ASSERT_EQ(machine.key_definitions[16 * 3 + 11], 0);
    std::vector<std::string> own;
    // 31 entries are the 20 long ones and 11 short ones. The X is not in the snapshot because
    // dos_entry stops at the 00h before it.
    for (int k = 0; k < 31; ++k) own.push_back(dos_entry(machine.key_definitions, k));

    install_keys(1, key_labels);
    EXPECT_EQ(saved_keys.entries[3][12], 0);  // saved up to the first 00h only
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(saved_keys.entries[20])), "ABCDE");
    // Flag 0 must leave saved_keys alone. If these installs saved again, restore_keys would bring
    // back the program's definitions.
    install_keys(0, key_labels + 10);
    install_keys(0, key_labels);
    restore_keys();
    for (int k = 0; k < 31; ++k) {
        EXPECT_EQ(dos_entry(machine.key_definitions, k), own[k]) << "entry " << k;
    }
    host.press(PcKey::roll_up);
    EXPECT_EQ(read_bytes(5), "ABCDE");
}

TEST_F(KeyDefinitionsTest, SingleKeysAreReadAndSetAlone) {
    std::uint8_t entry[16];
    // The filler 77h shows which bytes read_keys really writes.
    std::memset(entry, 0x77, sizeof entry);
    read_keys(0, entry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry)),
              dos_entry(machine.key_definitions, 0));
    EXPECT_EQ(entry[15], 0x77);  // bytes behind the terminator keep what they held

    const std::uint8_t up[] = {'X', 'Y', 0};
    write_keys(24, up);
    host.press(PcKey::up);
    EXPECT_EQ(read_bytes(2), "XY");
    std::memset(entry, 0x77, sizeof entry);
    read_keys(24, entry);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry)), "XY");
    EXPECT_EQ(dos_entry(machine.key_definitions, 25), "\x08");  // its neighbour is untouched

    // A source longer than the editing field is cut to five bytes.
    const std::uint8_t long_source[16] = {'1', '2', '3', '4', '5', '6', '7', '8', 0};
    // The field has six bytes, so five characters leave room for the terminator.
    write_keys(25, long_source);
    EXPECT_EQ(dos_entry(machine.key_definitions, 25), "12345");
}

}  // namespace
}  // namespace nzk
