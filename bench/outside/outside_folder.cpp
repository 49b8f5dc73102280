// outside_folder: the data folders the outside benchmark opens, made here
// from our own generator.
//   outside_folder FOLDER RECORDS CANDIDATES plain|gzip|members:K [tall]
// writes FOLDER/data/tolvemi.chd (plain, one gzip member at level 6, or K
// members of about equal length, their offsets in FOLDER/member-starts.txt)
// and a list naming every candidate in one
// colour, so the first bar's pixel is known. tall: every value starts near
// its largest, as late in a vote, so that at the fixed scale each bar is
// long and its end moves a little every frame.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/records.h"

namespace {

bool WriteTall(const std::string& path, std::int64_t records, int candidates) {
  RecordWriter writer;
  if (!writer.Open(path, -1)) return false;
  const std::int32_t start = 1082192400;  // 2004-04-17 09:00 UTC
  for (std::int64_t i = 0; i < records; ++i) {
    const std::int64_t frame = i / candidates;
    const int c = static_cast<int>(i % candidates);
    const std::int32_t base = 900000 - 5000 * c;
    VoteRecord r;
    r.Time = static_cast<std::int32_t>(start + 60 * frame);
    r.Candidate = static_cast<std::int8_t>(c);
    r.Values[0] = base + static_cast<std::int32_t>(frame * (3 + c % 7));
    r.Values[1] = r.Values[0] / 2;
    r.Values[2] = r.Values[0] / 3;
    if (!writer.Write(r)) return false;
  }
  return writer.Close();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: outside_folder FOLDER RECORDS CANDIDATES plain|gzip|members:K [tall]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::int64_t records = std::atoll(argv[2]);
  const int candidates = std::atoi(argv[3]);
  const std::string storage = argv[4];
  const bool tall = argc > 5 && std::string(argv[5]) == "tall";
  std::filesystem::create_directories(folder + "/data");
  const std::string chd = folder + "/data/tolvemi.chd";
  bool ok = false;
  if (storage == "plain" || storage.rfind("members:", 0) == 0) {
    const std::string plain = storage == "plain" ? chd : chd + ".plain";
    ok = tall ? WriteTall(plain, records, candidates) : WriteRecordFile(plain, records, candidates, -1);
    if (ok && plain != chd) {
      std::vector<std::uint64_t> starts;
      ok = WriteGzipMembers(plain, chd, std::atoi(storage.c_str() + 8), &starts);
      // Where each member begins, for the peer that inflates runs of them
      // in processes of its own.
      std::ofstream offsets(folder + "/member-starts.txt");
      for (const std::uint64_t start : starts) offsets << start << "\n";
      ok = ok && static_cast<bool>(offsets);
      std::filesystem::remove(plain);
    }
  } else if (storage == "gzip") {
    ok = !tall && WriteRecordFile(chd, records, candidates, 6);
  }
  std::ofstream list(folder + "/data/tolvemi.nmc", std::ios::binary);
  for (int c = 0; c < candidates; ++c) {
    char line[32];
    std::snprintf(line, sizeof line, "C%03d\t2A6CF0\r\n", c);
    list << line;
  }
  if (!ok || !list) {
    std::fprintf(stderr, "outside_folder: cannot write %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
