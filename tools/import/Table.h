#pragma once
// One table in, as other bar-chart tools and spreadsheets keep a race:
//   wide: one row per time, one column per candidate, the time first
//         (time,Alpha,Beta / 1955,120,80);
//   long: one row per candidate and time (time,candidate,total[,first,second]),
//         candidates by name, missing measures 0.
// The form is told by the header. Candidates are numbered in the order they
// first appear, coloured from the palette unless CANDIDATES.csv gives a
// colour (and an icon).
#include "tools/import/Import.h"

bool ImportTable(const ImportRequest& request, ImportSummary& summary, InputError& error);
