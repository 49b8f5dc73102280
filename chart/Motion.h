#pragma once
// Motion between two shown frames: where each bar stands, how high and with
// which value, at any moment from the one frame to the next. The window and
// the exporter both draw their in-between pictures from here, so they show
// the same ones.
#include <cstddef>
#include <vector>

#include "chart/BarList.h"

namespace chart {

// One bar as a picture shows it.
struct PlacedBar {
  BarData Bar;        // its name, colour and icon; Bar.Value is what its label shows
  double Slot = 0;    // slot number, between two while the bar moves
  double Height = 0;  // pixels, rounded when drawn
  double Value = 0;   // Bar.Value before rounding, where the motion goes on from
  bool Leaving = false;
};

// What one picture of the chart shows: its bars in drawing order and the
// number of bars with a value above 0 that found no slot.
struct Picture {
  std::vector<PlacedBar> Bars;
  std::size_t Others = 0;
};

// The picture of a frame as the stepwise chart draws it: bar k in slot k,
// as many as the width has slots.
void FramePicture(const BarDatas& bars, int scale, int width, int height, Picture& picture);

// The picture at t (0 to 1) of the way from one picture to the next. A bar
// in both moves from its slot to its new one while its value and height
// change; a bar only in the next grows from 0 in its slot, one only in the
// first shrinks to 0 in its own. Bars are the same when they stand for the
// same candidate (the same entry of the list, or the same number without
// one); a candidate with two bars pairs them in their order. At t = 1 the
// picture is the next one exactly.
void Interpolate(const Picture& from, const Picture& to, double t, Picture& between);

}  // namespace chart
