// Every text the program shows, in UTF-8, exactly as shown (blanks and
// ideographic spaces included). "\n" is one line feed.
#pragma once

// message: the dropped file's name does not end in .dxf
inline constexpr char kTextNotDxf[] = "このファイルはDxfデータではありません。\n";
// message: the drawing holds polylines
inline constexpr char kTextPolyline[] =
    "POLYLINE形式のDxfには対応してません\nDxfオプションは3DFACEにしてください。\n";
// message: no face, or a value out of range
inline constexpr char kTextUnprocessable[] = "処理できないデータです。\n";
// caption: please wait
inline constexpr char kTextPleaseWait[] = "しばらくお待ち下さい。";
// caption after a drop: %d is the face count
inline constexpr char kTextFaceCount[] =
    "Fa:%d  現在自動スケールです、ＦＩＸボタンを押して固定スケールで使うことをお勧めします。";
// caption: converted
inline constexpr char kTextConverted[] = "変換しました";
// caption: Save before any Convert
inline constexpr char kTextSaveNeedsConvert[] = "Convertを行わないとSAVEできません";
// caption: saving
inline constexpr char kTextSaving[] = "データ保存中";
// caption: both files saved; %s is the terrain file's path
inline constexpr char kTextSaved[] = "bmpとterを保存しました。（%s）      　";
// caption: any other choice of files saved, said as kTextSaved says the
// bitmap and the terrain file: the first %s is their endings, joined by
// kTextSavedComma and, before the last, kTextSavedAnd ("png",
// "pngとtif", "bmp、ter、pngとtif"; the world file goes unnamed with its
// bitmap); the second the terrain file's path, else the last file's
inline constexpr char kTextFilesSaved[] = "%sを保存しました。（%s）      　";
inline constexpr char kTextSavedAnd[] = "と";
inline constexpr char kTextSavedComma[] = "、";
// caption during a conversion; %d is the percentage
inline constexpr char kTextProgress[] = "変換中　%d  　　";
// caption: fixed scale in millimetres
inline constexpr char kTextFixedMillimetres[] =
    "固定スケール 単位:mm   変換範囲 ( 0 , 0 )-( 25600 , 25600 )";
// caption: fixed scale in metres
inline constexpr char kTextFixedMetres[] =
    "固定スケール 単位:m    変換範囲 ( 0 , 0 )-( 25.6 , 25.6 )";
// title of every refusal
inline constexpr char kTextErrorTitle[] = "エラー";
// question when the window is closed
inline constexpr char kTextQuitQuestion[] = "　　　　本当に終了しますか。";
// title of that question
inline constexpr char kTextQuitTitle[] = "確認";
// start of the first caption
inline constexpr char kTextInitialCaption[] = "Orvalis　　Ver. 0.05　　     ";
// drop hint over the left view
inline constexpr char kTextDropHintLeft[] = "ここにDxfデータをドラッグ";
// drop hint over the right view
inline constexpr char kTextDropHintRight[] = "＆ドロップしてください。";
// message: the file cannot be opened or read
inline constexpr char kTextUnreadable[] = "ファイルを読み込めません。\n";
// message: not enough memory
inline constexpr char kTextNoMemory[] = "メモリが足りません。\n";
// caption: a file could not be written; %s is its path
inline constexpr char kTextSaveFailed[] = "保存できませんでした。（%s）";
// caption: the scale cannot map the drawing (its range is invalid)
inline constexpr char kTextBadRange[] = "図形の範囲が不正なため処理できません";
// start of the automatic scale caption
inline constexpr char kTextAutoScalePrefix[] = "自動スケール ( ";
// label before the vertical-scale box
inline constexpr char kTextScaleVertical[] = "Scale Vertical";
// label after the grid box
inline constexpr char kTextGridLabel[] = "x 256+1";
