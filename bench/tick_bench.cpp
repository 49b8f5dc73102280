// One tick of playback: the bars of a new frame built and drawn at the
// window's designed chart size. The limit is the copy of the finished
// buffer to the screen, which every tick does whatever it draws.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BarList.h"
#include "Chart.h"
#include "Forms.h"
#include "Testing.h"
#include "sections.h"
#include "splitmix.h"

namespace {

constexpr int GraphWidth = 665;
constexpr int GraphHeight = 393;

// CP932 family names, numbered when more candidates are needed.
const char* const BaseNames[] = {
    "\x8D\xB2\x93\xA1",                  // 佐藤
    "\x97\xE9\x96\xD8",                  // 鈴木
    "\x8D\x82\x8B\xB4",                  // 高橋
    "\x93\x63\x92\x86",                  // 田中
    "\x94\x5C\x93\x6F",                  // 能登
    "\x83\x5C\x83\x89",                  // ソラ
    "\x8E\x52\x96\x7B",                  // 山本
    "\x92\x86\x91\xBA",                  // 中村
    "\x82\xDD\x82\xA9\x82\xF1",          // みかん
    "\x8F\xAC\x97\xD1",                  // 小林
    "\x82\xD0\x82\xDC\x82\xED\x82\xE8",  // ひまわり
    "\x95\x5C",                          // 表
    "\x89\xC1\x93\xA1",                  // 加藤
};
constexpr int BaseNameCount = sizeof BaseNames / sizeof BaseNames[0];

struct Candidates {
  StringArray Names;
  UIntArray Colors;
  ImageArray Icons;
};

// Every other candidate has an icon, as in the demo.
Candidates MakeCandidates(int count, SplitMix64& random) {
  Candidates c;
  for (int i = 0; i < count; ++i) {
    AnsiString name = BaseNames[i % BaseNameCount];
    if (count > BaseNameCount) name += std::to_string(i / BaseNameCount + 1);
    c.Names.push_back(name);
    c.Colors.push_back(static_cast<std::uint32_t>(random.Next() & 0xFFFFFF));
    if (i % 2 == 0) {
      auto icon = std::make_unique<TBitmap>();
      icon->SetSize(32 + (i % 3) * 4 + (i % 4 == 2), 32 + (i % 5) * 4);
      icon->Canvas()->Brush->Color = c.Colors.back();
      icon->Canvas()->FillRect(Rect(4, 4, icon->Width() - 4, icon->Height() - 4));
      c.Icons.push_back(std::move(icon));
    } else {
      c.Icons.push_back(nullptr);
    }
  }
  return c;
}

// Frames as the reader leaves them: candidates in file order, values growing
// from frame to frame at each candidate's own pace.
std::vector<VoteDatas> MakeFrames(int candidates, int count, SplitMix64& random, std::int32_t& maximum) {
  std::vector<VoteDatas> frames(count);
  std::vector<std::int32_t> first(candidates, 0), second(candidates, 0), pace(candidates);
  for (auto& p : pace) p = 2 + static_cast<std::int32_t>(random.Below(10));
  maximum = 0;
  for (auto& frame : frames) {
    frame.resize(candidates);
    for (int c = 0; c < candidates; ++c) {
      first[c] += static_cast<std::int32_t>(random.Below(static_cast<std::uint32_t>(pace[c])));
      second[c] += static_cast<std::int32_t>(random.Below(6));
      frame[c].Candidate = c;
      frame[c].Values[TotalPoints] = 2 * first[c] + second[c];
      frame[c].Values[FirstChoices] = first[c];
      frame[c].Values[SecondChoices] = second[c];
      maximum = std::max(maximum, frame[c].Values[TotalPoints]);
    }
  }
  return frames;
}

// One case of the table with everything it draws from: its own candidates,
// frames, back buffer and drawn rectangles.
struct TickCase {
  int CandidateCount = 0;
  int Order = DescendingOrder;
  double TargetMs = 0;

  Candidates Tables;
  std::vector<VoteDatas> Frames;
  std::int32_t Scale = 0;
  TBitmap BackBuffer;
  RectArray DrawnRects;
  BarDatas Bars;
  std::size_t Next = 0;
  std::vector<double> TickSamples, CopySamples;

  TickCase(int candidates, int order, double targetMs, int frames)
      : CandidateCount(candidates), Order(order), TargetMs(targetMs) {
    SplitMix64 random(static_cast<std::uint64_t>(candidates) * 2 + order);
    Tables = MakeCandidates(candidates, random);
    // Each tick gets a frame of its own, so the descending sort never meets
    // a frame it has sorted before, as in playback.
    Frames = MakeFrames(candidates, frames, random, Scale);
    BackBuffer.SetSize(GraphWidth, GraphHeight);
  }

  // The window starts with the scale fixed at the largest value of the file.
  void Ticks(TPaintBox& graph, int count) {
    const CandidateTables view{Tables.Names, Tables.Colors, Tables.Icons};
    for (int i = 0; i < count; ++i) {
      chart::BuildBars(Bars, Frames[Next++], Order, TotalPoints, view);
      chart::DrawGraph(Bars, Scale, BackBuffer, DrawnRects, *graph.Canvas(), graph.ClientRect());
    }
  }

  void Copies(TPaintBox& graph, int count) {
    const TRect all = Rect(0, 0, GraphWidth, GraphHeight);
    for (int i = 0; i < count; ++i) graph.Canvas()->CopyRect(all, *BackBuffer.Canvas(), all);
  }
};

}  // namespace

void RunTickBench(const BenchOptions& options, ResultTable& table) {
  UseOffscreenByDefault();
  TApplication application;
  application.Initialize();
  TForm form;
  form.SetClientSize(GraphWidth, 484);
  TPaintBox* graph = form.Create<TPaintBox>(form);
  graph->SetBounds(0, 0, GraphWidth, GraphHeight);
  Testing::ShowForm(form);

  const int runs = options.Quick ? 3 : 9;
  const int ticks = options.Quick ? 500 : 2000;
  const int warmUp = 200;
  std::fprintf(stderr, "tick: preparing frames\n");
  std::vector<std::unique_ptr<TickCase>> cases;
  const int frames = warmUp + runs * ticks;
  cases.push_back(std::make_unique<TickCase>(13, DescendingOrder, 0.2, frames));
  cases.push_back(std::make_unique<TickCase>(13, ListOrder, 0.2, frames));
  cases.push_back(std::make_unique<TickCase>(128, DescendingOrder, 0.5, frames));
  cases.push_back(std::make_unique<TickCase>(128, ListOrder, 0.5, frames));

  for (auto& c : cases) c->Ticks(*graph, warmUp);
  Testing::ProcessEvents();
  // The cases take turns, run by run, so that a slow spell of the machine
  // falls on all of them alike; each tick loop is paired with its copy loop.
  for (int run = 0; run < runs; ++run) {
    std::fprintf(stderr, "tick: run %d of %d\n", run + 1, runs);
    for (auto& c : cases) {
      double start = NowSeconds();
      c->Ticks(*graph, ticks);
      c->TickSamples.push_back((NowSeconds() - start) / ticks);
      Testing::ProcessEvents();
      start = NowSeconds();
      c->Copies(*graph, ticks);
      c->CopySamples.push_back((NowSeconds() - start) / ticks);
      Testing::ProcessEvents();
    }
  }

  for (const auto& c : cases) {
    const double ms = Median(c->TickSamples) * 1e3, copyMs = Median(c->CopySamples) * 1e3;
    // Only 13 slots fit the chart; the other bars are built and counted for the scale.
    const char* inView = c->CandidateCount > 13 ? " (13 in view)" : "";
    table.Add({"tick",
               Format("%d bars%s, %s", c->CandidateCount, inView,
                      c->Order == DescendingOrder ? "descending" : "list order"),
               Format("%.3f ms", ms), Format("%.3f ms bare copy", copyMs), Format("%.1fx", ms / copyMs),
               Format("<= %.1f ms", c->TargetMs), ms <= c->TargetMs ? "met" : "NOT met"});
  }
  table.Note(Format("tick: BuildBars + DrawGraph into a %d x %d chart on screen, median of %d runs of %d ticks, "
                    "a new frame each tick; the bare copy is the buffer-to-screen copy alone.",
                    GraphWidth, GraphHeight, runs, ticks));
}
