/*
 * Paints a full-screen list of keys from a fixed table and holds it until a key is pressed. The
 * command loop runs it like any other command, and it changes neither the settings nor the
 * document. What it does change for its own use, the function-key labels and the line mode, is put
 * back before it returns, so the loop goes on with the screen the user had.
 */
#include "app/help_screen.hpp"

#include "app/program.hpp"
#include "core/settings.hpp"
#include "screen/key_definitions.hpp"
#include "screen/keyboard.hpp"
#include "screen/text_output.hpp"
#include "screen/text_screen.hpp"

namespace nzk {

// Row i of the table is printed on screen row i + 1; every key text ends at column 23, so
// that the colons line up at column 25.
const HelpRow help_rows[help_row_count] = {
    // 上下スクロールまたは行カーソル上下移動
    {19, "\x81\xAA/\x81\xAB",
     "\x8F\xE3\x89\xBA\x83X\x83N\x83\x8D\x81[\x83\x8B\x82\xDC\x82\xBD\x82\xCD\x8Ds\x83J\x81["
     "\x83\\\x83\x8B\x8F\xE3\x89\xBA\x88\xDA\x93\xAE"},
    // 高速上下スクロール
    {13, "shift+\x81\xAA/\x81\xAB",
     "\x8D\x82\x91\xAC\x8F\xE3\x89\xBA\x83X\x83N\x83\x8D\x81[\x83\x8B"},
    // 現ページでの行カーソル最上段/最下段移動
    {6, "ctrl+\x81\xAA,DEL/\x81\xAB,INS",
     "\x8C\xBB\x83y\x81[\x83W\x82\xC5\x82\xCC\x8Ds\x83J\x81[\x83\\\x83\x8B\x8D\xC5\x8F\xE3\x92i/"
     "\x8D\xC5\x89\xBA\x92i\x88\xDA\x93\xAE"},
    // 文字カーソル左右移動
    {19, "\x81\xA9/\x81\xA8",
     "\x95\xB6\x8E\x9A\x83J\x81[\x83\\\x83\x8B\x8D\xB6\x89"
     "E\x88\xDA\x93\xAE"},
    // 文字カーソル左右端移動
    {13, "shift+\x81\xA9/\x81\xA8",
     "\x95\xB6\x8E\x9A\x83J\x81[\x83\\\x83\x8B\x8D\xB6\x89"
     "E\x92[\x88\xDA\x93\xAE"},
    // ページ単位スクロール（下方向/上方向）
    {12, "ROLL UP/DOWN",
     "\x83y\x81[\x83W\x92P\x88\xCA\x83X\x83N\x83\x8D\x81[\x83\x8B\x81i\x89\xBA\x95\xFB\x8C\xFC/"
     "\x8F\xE3\x95\xFB\x8C\xFC\x81j"},
    // 先頭ページジャンプ/後尾ページジャンプ
    {9, "HOME/shift+HOME",
     "\x90\xE6\x93\xAA\x83y\x81[\x83W\x83W\x83\x83\x83\x93\x83v/"
     "\x8C\xE3\x94\xF6\x83y\x81[\x83W\x83W\x83\x83\x83\x93\x83v"},
    // ビューモード切り替え（標準<>行CSR<>文字CSR）
    {11, "'V'/shift+'V'",
     "\x83r\x83\x85\x81[\x83\x82\x81[\x83h\x90\xD8\x82\xE8\x91\xD6\x82\xA6\x81i\x95W\x8F\x80<>"
     "\x8DsCSR<>\x95\xB6\x8E\x9A"
     "CSR\x81j"},
    // 文字カーソル点滅指定
    {21, "'C'", "\x95\xB6\x8E\x9A\x83J\x81[\x83\\\x83\x8B\x93_\x96\xC5\x8Ew\x92\xE8"},
    // スペース表示スイッチ    （"ﾛ"）
    {21, "'S'",
     "\x83X\x83y\x81[\x83X\x95\\\x8E\xA6\x83X\x83"
     "C\x83"
     "b\x83`    \x81i\"\xDB\"\x81j"},
    // 全角スペース表示スイッチ（"□"）
    {21, "'Z'",
     "\x91S\x8Ap\x83X\x83y\x81[\x83X\x95\\\x8E\xA6\x83X\x83"
     "C\x83"
     "b\x83`\x81i\"\x81\xA0\"\x81j"},
    // ＴＡＢ表示スイッチ      （"{1Ch}"）
    {21, "'T'",
     "\x82s\x82`\x82"
     "a\x95\\\x8E\xA6\x83X\x83"
     "C\x83"
     "b\x83`      \x81i\"\x1C\"\x81j"},
    // ＣＲ表示スイッチ        （"{1Fh}"）
    {21, "'R'",
     "\x82"
     "b\x82q\x95\\\x8E\xA6\x83X\x83"
     "C\x83"
     "b\x83`        \x81i\"\x1F\"\x81j"},
    // ＥＯＦ表示スイッチ      （"[EOF]"）
    {21, "'E'",
     "\x82"
     "d\x82n\x82"
     "e\x95\\\x8E\xA6\x83X\x83"
     "C\x83"
     "b\x83`      \x81i\"[EOF]\"\x81j"},
    // 制御文字カラー切り替え
    {21, "'X'",
     "\x90\xA7\x8C\xE4\x95\xB6\x8E\x9A\x83J\x83\x89\x81[\x90\xD8\x82\xE8\x91\xD6\x82\xA6"},
    // ファイル選択
    {18, "f1,'F'",
     "\x83t\x83@\x83"
     "C\x83\x8B\x91I\x91\xF0"},
    // ２５／２０行画面切り替え
    {18, "f2,'L'",
     "\x82Q\x82T\x81^\x82Q\x82O\x8Ds\x89\xE6\x96\xCA\x90\xD8\x82\xE8\x91\xD6\x82\xA6"},
    // 行ジャンプ
    {18, "f3,'J'", "\x8Ds\x83W\x83\x83\x83\x93\x83v"},
    // ＴＡＢ幅設定
    {18, "f4,'I'",
     "\x82s\x82`\x82"
     "a\x95\x9D\x90\xDD\x92\xE8"},
    // 検索文字列設定＆下方向検索/下方向/上方向検索続行
    {4, "f5,'K'/f6,'N'/f7,'B'",
     "\x8C\x9F\x8D\xF5\x95\xB6\x8E\x9A\x97\xF1\x90\xDD\x92\xE8\x81\x95\x89\xBA\x95\xFB\x8C\xFC\x8C"
     "\x9F\x8D\xF5/\x89\xBA\x95\xFB\x8C\xFC/\x8F\xE3\x95\xFB\x8C\xFC\x8C\x9F\x8D\xF5\x91\xB1\x8Ds"},
    // クリック音発生切り替え
    {18, "f8,'P'",
     "\x83N\x83\x8A\x83"
     "b\x83N\x89\xB9\x94\xAD\x90\xB6\x90\xD8\x82\xE8\x91\xD6\x82\xA6"},
    // 終了（ＭＳ－ＤＯＳへ）
    {13, "f10,ESC,'Q'",
     "\x8FI\x97\xB9\x81i\x82l\x82r\x81|\x82"
     "c\x82n\x82r\x82\xD6\x81j"},
};

// Ten columns wide in Shift-JIS, four double-byte characters and two brackets, so from column 2 it
// covers columns 2 to 11 of the frame's top edge.
const char help_heading[] = "<\x83L\x81[\x91\x80\x8D\xEC>";  // "<キー操作>"

void show_help() {
    install_keys(0, blank_labels);
    // The frame takes rows 0 to 23, which a 20-line screen cannot hold. The setting itself stays
    // as it is, so the user's choice is not lost.
    set_line_mode(25);
    set_attribute(settings.colours[help_frame]);
    draw_frame(0, 0, 79, 23);
    // Printed after the frame because it overwrites part of row 0, and before the colour changes
    // so that it matches the border.
    print_at(2, 0, "%s", help_heading);
    set_attribute(settings.colours[help_text]);
    for (int i = 0; i < help_row_count; ++i) {
        const HelpRow& row = help_rows[i];
        // The last row, i = 21, lands on screen row 22, just above the bottom edge at row 23; a
        // 23rd entry would overwrite that edge. The longest description, 48 columns from column
        // 27, ends at column 74, inside the right edge.
        print_at(row.column, static_cast<std::int16_t>(i + 1), "%s : %s", row.keys,
                 row.description);
    }
    key_click(beep_length);
    // The key's value is dropped, so ESC or 'Q' closes the help here and does not start the quit
    // question.
    read_key();
    flush_keys();  // the rest of a function key's byte pair
    // Sets the line mode again from the settings, which brings a 20-line screen back, and clears
    // the help text before the title bar is drawn.
    draw_base_screen();
    install_keys(0, program_labels);
}

}  // namespace nzk
