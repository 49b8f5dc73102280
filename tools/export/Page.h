#pragma once
// The replay as one web page: the vote's records and the candidate list as
// their bytes, the icons as pictures, and our own script that plays them in
// the browser by the window's rules, starting in the state the options give.
#include <cstdint>
#include <string>

#include "chart/BarList.h"
#include "data/VoteData.h"
#include "tools/export/Options.h"

namespace exporter {

struct PageInput {
  const Options& Start;
  const MinDatas& Frames;
  const CandidateTables& Candidates;
  std::uint32_t First = 0;
  std::uint32_t Last = 0;
};

// The page's whole text; false with a message when a part cannot be made.
bool MakePage(const PageInput& input, std::string& page, std::string& error);

// The parts of the page written by hand, as the build embedded them.
extern const char* const PageTemplate;
extern const char* const PageStyle;
extern const char* const PageScript;
extern const char* const PageNames;

}  // namespace exporter
