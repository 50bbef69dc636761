#!/usr/bin/env python3
"""Writes the generated Shift-JIS samples (CR LF line ends) into samples/:
control.txt (control characters), wrapping.txt (long lines that wrap) and
thousands.txt (a few thousand numbered lines to page through). Run it again after
changing a text; the output is the same on every run."""
import os
import random

SAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples")


def sjis(text):
    return text.encode("cp932")


def write(name, lines):
    with open(os.path.join(SAMPLES, name), "wb") as f:
        f.write(b"".join((line if isinstance(line, bytes) else sjis(line)) + b"\r\n"
                         for line in lines))


def control():
    return [
        "制御文字の見本　─　X キーで制御文字の色を切り替えます",
        "=" * 56,
        "",
        "この文書には 01h～1Fh の制御文字が入っています。赤い文字が制御文字で、",
        "X を押すと本文と同じ色になり、もう一度押すと赤に戻ります。",
        "",
        sjis("01h～08h：[") + bytes(range(0x01, 0x09)) + b"]",
        sjis("0Bh～0Ch：[") + b"\x0b\x0c" + sjis("]　垂直タブと改ページ"),
        sjis("0Eh～19h：[") + bytes(range(0x0E, 0x1A)) + b"]",
        sjis("1Bh～1Fh：[") + bytes(range(0x1B, 0x20)) + sjis("]　1Ch～1Fh は矢印の形"),
        "",
        sjis("文の途中のベル") + b"\x07" + sjis("も改ページ") + b"\x0c"
        + sjis("も、一文字分の記号として表示されます。"),
        sjis("単独の CR は") + b"\r" + sjis("ここにあります（CR LF の組だけが行末です）。"),
        sjis("エスケープシーケンス ") + b"\x1b[31m" + sjis(" は端末へ送られず、文字のまま見えます ")
        + b"\x1b[0m",
        sjis("TAB（09h）は制御文字の色になりません。T で印が付きます：") + b"\t" + sjis("ここ"),
        "",
        "1Ah はファイルの終わりのしるしです。次の行の 1Ah から後は読み込まれず、",
        "そこに [EOF] が表示されます（E で切り替え）。",
        b"\x1a" + sjis("この行は表示されません。"),
        "この行も表示されません。",
    ]


def wrapping():
    prose = (
        "長い行は読み込みのときに窓の幅で表示行へ折り返されます。この段落はファイルの中では"
        "一行ですが、画面では何行にも分かれて見えます。R キーで行末の印を表示すると、印が付く"
        "のは元の行の最後の表示行だけなので、どこまでが一つの行なのかが分かります。全角文字が"
        "二つに切られることはなく、行の右端に入りきらない文字は次の表示行の先頭に送られます。"
        "行カーソル（V）で上下に動かすと、位置表示の数字は表示行の番号を示します。"
    )
    return [
        "長い行の見本　─　折り返し",
        "=" * 26,
        "",
        prose,
        "",
        "半角英数字だけの長い行：" + " ".join(
            f"word{i:02d}" for i in range(1, 41)),
        "",
        "a" + "全" * 45,
        "ab" + "角" * 45,
        "（上の二行：一行目は右端の一桁が空き、二行目は全角文字がちょうど収まります）",
        "",
        "ﾊﾝｶｸｶﾀｶﾅﾉﾅｶﾞｲｷﾞｮｳﾓ ｵﾘｶｴｻﾚﾏｽ｡ " * 5,
        "",
        "TAB\tで\t区切った\t長い\t行は\tTAB\tの\t位置で\t折り\t返され\tます\t。",
        "",
        "九百九十九バイトを超える行は、表示行がいっぱいでなくても 999 バイトごとに改まります："
        + "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん" * 12,
        "",
        "最後の行です。",
    ]


# Pieces of the numbered lines: places, people, things they do, and remarks.
PLACES = [
    "駅前の本屋", "川沿いの遊歩道", "古い港町", "山の上の図書館", "商店街の喫茶店",
    "雨上がりの公園", "夜行列車の窓辺", "小さな漁村", "学校の屋上", "城下町の路地",
    "田んぼの見える縁側", "海辺の灯台", "市場の片隅", "温泉宿の廊下", "博物館の中庭",
]
PEOPLE = [
    "祖母", "郵便屋さん", "旅の画家", "猫を抱いた少年", "眼鏡の先生", "パン屋の娘",
    "年老いた船乗り", "新しい店長", "隣の家の姉妹", "無口な時計職人", "写真好きの青年",
]
DEEDS = [
    "手紙を書いていた", "地図を広げて道を探していた", "昔の歌を口ずさんでいた",
    "古い時計を修理していた", "季節の花を数えていた", "星の名前を教えてくれた",
    "温かいお茶を入れてくれた", "舟の絵を描いていた", "雲の形を見上げていた",
    "路面電車を待っていた", "きのうの出来事を話してくれた", "焼きたてのパンを並べていた",
]
REMARKS = [
    "風が少し冷たかった。", "遠くで汽笛が鳴った。", "空は高く澄んでいた。",
    "どこからか味噌汁の香りがした。", "時計の針は三時を指していた。",
    "灯りがひとつずつともり始めた。", "誰も急いではいなかった。", "雨の音だけが続いていた。",
    "それは忘れられない午後になった。", "ﾗｼﾞｵからｼﾞｬｽﾞが流れていた。",
    "値札には①②③と番号が振ってあった。", "看板には㈱と№が並んでいた。",
    "道のりは２．５㌔ほどだった。",
]
SEASONS = ["春", "夏", "秋", "冬"]


def thousands(count=3000):
    rng = random.Random(3000)
    lines = ["数千行の見本　─　ページ送り（ROLL UP／ROLL DOWN）と高速スクロールの練習用",
             "=" * 72, ""]
    for n in range(1, count + 1):
        if n % 250 == 1:
            part = (n - 1) // 250 + 1
            lines.append(f"■ 第{part}部　{SEASONS[(part - 1) % 4]}の章")
        kind = rng.randrange(10)
        place, person = rng.choice(PLACES), rng.choice(PEOPLE)
        deed, remark = rng.choice(DEEDS), rng.choice(REMARKS)
        if n % 97 == 0:  # now and then a line long enough to wrap
            text = f"{place}で、{person}が{deed}。{remark}{SEASONS[n % 4]}のことだった。"
        elif kind < 4:
            text = f"{place}で、{person}が{deed}。"
        elif kind < 6:
            text = f"{SEASONS[rng.randrange(4)]}の日、{person}は{place}にいた。"
        elif kind < 8:
            text = f"　{remark}"
        elif kind == 8:
            text = f"場所\t{place}\t人\t{person}"
        else:
            text = f"{person}「{place}へ行こう。」"
        lines.append(f"{n:04d}　{text}")
    lines += ["", f"以上 {count} 行。"]
    return lines


write("control.txt", control())
write("wrapping.txt", wrapping())
write("thousands.txt", thousands())
