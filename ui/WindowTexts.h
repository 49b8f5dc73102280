#pragma once
// The main window's texts as they read, converted once to the program's
// CP932 bytes when first asked for: a word changes here and nowhere else.
#include "platform/Text.h"
#include "platform/Types.h"

struct WindowTexts {
  // The program's name: the window's caption and the boxes' title.
  AnsiString Title = Utf8ToCp932("投票結果");

  // The buttons, the captions of the rows and the lists' items.
  AnsiString Play = Utf8ToCp932("再生");
  AnsiString Stop = Utf8ToCp932("停止");
  AnsiString Close = Utf8ToCp932("閉じる");
  AnsiString Reset = Utf8ToCp932("先頭へ");
  AnsiString Descending = Utf8ToCp932("降順");
  AnsiString ListOrder = Utf8ToCp932("名前順");
  AnsiString TotalPoints = Utf8ToCp932("合計ポイント");
  AnsiString FirstChoices = Utf8ToCp932("1番に選ばれた数");
  AnsiString SecondChoices = Utf8ToCp932("2番に選ばれた数");
  AnsiString Step = Utf8ToCp932("ステップ");
  AnsiString Date = Utf8ToCp932("日時");
  AnsiString Scale = Utf8ToCp932("スケール");
  // printf: the minutes per tick.
  AnsiString SpeedFormat = Utf8ToCp932("%2d (分毎)");

  // The chart's menu; the interval's is a printf format of the milliseconds.
  AnsiString Smooth = Utf8ToCp932("滑らかに動かす");
  AnsiString IntervalFormat = Utf8ToCp932("再生の間隔 %d ミリ秒");

  // The files the start refuses, as the boxes name them.
  AnsiString VoteFile = Utf8ToCp932("投票データファイル");
  AnsiString NameFile = Utf8ToCp932("候補者リストファイル");
  AnsiString OpenQuote = Utf8ToCp932("「");
  AnsiString CloseQuote = Utf8ToCp932("」");
  AnsiString Damaged = Utf8ToCp932("が壊れています");
  AnsiString TooLarge = Utf8ToCp932("が大きすぎます");
  AnsiString Limit = Utf8ToCp932("上限");
  AnsiString Records = Utf8ToCp932("レコード");
  AnsiString Lines = Utf8ToCp932("行");

  // What assistive tools read about the controls and the chart.
  AnsiString TimeBarText = Utf8ToCp932("表示する記録の時点");
  AnsiString SpeedBarText = Utf8ToCp932("再生で1回に進む分数 (1から60)");
  AnsiString ScaleBarText = Utf8ToCp932("棒が最も高くなる値 (0で自動)");
  AnsiString PlayButtonText = Utf8ToCp932("再生を始める、または止める");
  AnsiString ResetButtonText = Utf8ToCp932("最初の時点に戻る");
  AnsiString CloseButtonText = Utf8ToCp932("プログラムを終了する");
  AnsiString SourceBoxName = Utf8ToCp932("集計");
  AnsiString SourceBoxText = Utf8ToCp932("棒が表す値の種類");
  AnsiString OrderBoxName = Utf8ToCp932("並び順");
  AnsiString OrderBoxText = Utf8ToCp932("棒の並べ方");
  AnsiString GraphName = Utf8ToCp932("グラフ");
  AnsiString Leaders = Utf8ToCp932(" 時点の上位: ");
  AnsiString CutNames = Utf8ToCp932(" 省略した名前: ");
  AnsiString ListSeparator = Utf8ToCp932("、");

  // Following the vote record file: the toggle and the mark.
  AnsiString Following = Utf8ToCp932("追従停止");
  AnsiString NotFollowing = Utf8ToCp932("追従開始");
  AnsiString FollowButtonText = Utf8ToCp932("ファイルの変化を追う");
  AnsiString CountingMark = Utf8ToCp932("集計中");
  AnsiString DamagedMark = Utf8ToCp932("データ破損");
};

const WindowTexts& Texts();
